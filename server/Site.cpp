/*
 * Answers GET and HEAD requests from the files of one folder. Site::Open resolves the folder to
 * its canonical path, and Serve measures each file against that path. A request passes through
 * stages that can each end it early: the method, the decoded target, the path parts, the resolved
 * file, then a precompressed copy if one suits. The headers are built before the choice between
 * 304 and a full body, so both carry the same ones. The helpers keep no state between calls, and
 * Serve only reads _root.
 */
#include "server/Site.h"

#include <cctype>
#include <fstream>
#include <sodium.h>
#include <sstream>
#include <system_error>
#include <tuple>

namespace bl::server {
namespace fs = std::filesystem;

namespace {

// The same answer serves a malformed path, a hidden name, a link that leaves the folder and a file
// that cannot be read, so the reply does not say which it was.
Response NotFound() {
    Response response;
    response.status = 404;
    response.contentType = "text/plain; charset=utf-8";
    response.body = "Not found\n";
    return response;
}

// Percent-decodes a path; nullopt for a broken escape or a NUL.
std::optional<std::string> DecodePath(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
        char c = path[i];
        if (c == '%') {
            // Both digits must lie inside the path: "/a%4" has size 4 and its '%' at 2, so 2 + 2
            // >= 4 refuses it, while "/a%41" passes and gives "/aA".
            if (i + 2 >= path.size() || !std::isxdigit(static_cast<unsigned char>(path[i + 1])) ||
                !std::isxdigit(static_cast<unsigned char>(path[i + 2]))) {
                return std::nullopt;
            }
            // The two digits were checked above, so stoi cannot throw here. Each escape is decoded
            // once: "%252e" becomes "%2e" and stays that way.
            c = static_cast<char>(std::stoi(std::string(path.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        }
        // Tested after decoding, so that "%00" is caught as well as a raw NUL. The system's file
        // calls end a name at a NUL, so they would open another name than the one checked.
        if (c == '\0') {
            return std::nullopt;
        }
        out.push_back(c);
    }
    return out;
}

// Compares whole path elements, not characters: "/site-old/a" is not within "/site", though the
// text begins alike. Both paths must be canonical, or ".." and links would make the answer
// meaningless. A path equal to the root counts as within.
bool IsWithin(const fs::path& root, const fs::path& path) {
    auto r = root.begin();
    auto p = path.begin();
    for (; r != root.end(); ++r, ++p) {
        if (p == path.end() || *r != *p) {
            return false;
        }
    }
    return true;
}

// Gives nullopt only when the file cannot be opened; an empty file gives an empty string. Binary
// mode keeps line ends as they are, which matters because inline code is hashed byte for byte.
std::optional<std::string> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return std::move(text).str();
}

// These names stay the same when their content changes, so a browser has to ask again each time.
// Serve passes the bare file name, so an index.html in a subfolder counts too.
bool IsEntryFile(std::string_view name) {
    return name == "index.html" || name == "sw.js" || name == "manifest.webmanifest" ||
           name == "manifest.json";
}

// `etag` includes its quotes and is compared with them. Splitting at commas is enough because the
// tags Serve builds hold only hex digits, dashes and the coding's name.
bool EtagMatches(std::string_view ifNoneMatch, std::string_view etag) {
    if (ifNoneMatch == "*") {
        return true;
    }
    std::size_t start = 0;
    while (start < ifNoneMatch.size()) {
        std::size_t end = ifNoneMatch.find(',', start);
        if (end == std::string_view::npos) {
            end = ifNoneMatch.size();
        }
        std::string_view tag = ifNoneMatch.substr(start, end - start);
        while (!tag.empty() && tag.front() == ' ') {
            tag.remove_prefix(1);
        }
        while (!tag.empty() && tag.back() == ' ') {
            tag.remove_suffix(1);
        }
        // If-None-Match uses the weak comparison, so the mark is dropped: in `"a", W/"5-10"` the
        // second item is trimmed, loses "W/" and matches `"5-10"`.
        if (tag.starts_with("W/")) {
            tag.remove_prefix(2);
        }
        if (tag == etag) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

// The leading space lets callers append the result straight to a source list. The 32-byte digest
// takes 44 base64 characters, and the buffer length from libsodium also counts the closing NUL.
std::string Sha256Source(std::string_view text) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    char encoded[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(encoded, sizeof encoded, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
    return std::string(" 'sha256-") + encoded + "'";
}

// The hashes of a page's own inline scripts, styles and event-handler attributes, so that the policy
// allows exactly those and nothing else inline.
struct InlineHashes {
    std::string scripts;
    std::string styles;
    std::string handlers;
};

// A plain text search, not an HTML parser. Tags and attributes are found only in lower case, and
// the first '>' ends a tag, so pages must be written to suit.
InlineHashes HashInline(std::string_view html) {
    InlineHashes hashes;
    for (const auto& [open, close, out] :
         {std::tuple{std::string_view("<script"), std::string_view("</script>"), &hashes.scripts},
          std::tuple{std::string_view("<style"), std::string_view("</style>"), &hashes.styles}}) {
        std::size_t at = 0;
        while ((at = html.find(open, at)) != std::string_view::npos) {
            const std::size_t tagEnd = html.find('>', at);
            if (tagEnd == std::string_view::npos) {
                break;
            }
            const std::string_view tag = html.substr(at, tagEnd - at);
            const std::size_t end = html.find(close, tagEnd);
            if (end == std::string_view::npos) {
                break;
            }
            // A script with a src has no inline text to allow; 'self' covers it. The hash must
            // cover the exact bytes between the tags: in "<script>a()</script>" tagEnd is 7 and
            // end is 11, so 3 characters from 8 are hashed, "a()".
            if (tag.find(" src=") == std::string_view::npos) {
                *out += Sha256Source(html.substr(tagEnd + 1, end - tagEnd - 1));
            }
            at = end + close.size();
        }
    }
    // on...="..." attributes
    for (std::size_t at = html.find(" on"); at != std::string_view::npos; at = html.find(" on", at + 3)) {
        std::size_t i = at + 3;
        while (i < html.size() && std::islower(static_cast<unsigned char>(html[i]))) {
            ++i;
        }
        // Ordinary prose such as " on the" also gets this far, so a name, '=' and a quote are all
        // required. In " onclick='go()'" i stops at 8 and the closing quote is at 14, so the 4
        // characters from 10 are hashed, "go()".
        if (i == at + 3 || i + 1 >= html.size() || html[i] != '=' ||
            (html[i + 1] != '"' && html[i + 1] != '\'')) {
            continue;
        }
        const char quote = html[i + 1];
        const std::size_t end = html.find(quote, i + 2);
        if (end == std::string_view::npos) {
            break;
        }
        hashes.handlers += Sha256Source(html.substr(i + 2, end - i - 2));
    }
    return hashes;
}

} // namespace

// The canonical root is what IsWithin needs: a root still holding a link would match no resolved
// file. `why` is written only on failure.
std::optional<Site> Site::Open(const fs::path& folder, std::string& why) {
    std::error_code error;
    const fs::path root = fs::canonical(folder, error);
    if (error || !fs::is_directory(root, error)) {
        why = "the site folder " + folder.string() + " is not a readable directory";
        return std::nullopt;
    }
    return Site(root);
}

std::string Site::ContentSecurityPolicy(std::string_view html) {
    const InlineHashes inline_ = HashInline(html);
    std::string policy = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'";
    policy += inline_.scripts;
    // Browsers match hashes against handler attributes only when 'unsafe-hashes' is present, so it
    // is added just for pages that have handlers. This must come before the "; style-src" below,
    // which ends the script list.
    if (!inline_.handlers.empty()) {
        policy += " 'unsafe-hashes'" + inline_.handlers;
    }
    policy += "; style-src 'self'" + inline_.styles;
    policy += "; object-src 'none'; base-uri 'self'; frame-ancestors 'self'";
    return policy;
}

// The match is case-sensitive, and no extension in the table is the ending of another, so their
// order does not matter. The views point at literals and stay valid for the whole run.
std::string_view MediaType(std::string_view name) {
    struct Type {
        std::string_view extension;
        std::string_view type;
    };
    static constexpr Type kTypes[] = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".webmanifest", "application/manifest+json"},
        {".wasm", "application/wasm"},
        {".png", "image/png"},
        {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},
        {".txt", "text/plain; charset=utf-8"},
        {".ogg", "audio/ogg"},
        {".woff2", "font/woff2"},
    };
    for (const Type& t : kTypes) {
        if (name.ends_with(t.extension)) {
            return t.type;
        }
    }
    return "application/octet-stream";
}

// `run` counts the characters of the current part and `hex` says whether all were hex digits. In
// "chunk-0123abcd.js" the first part fails on 'h', and the second reaches the dot with a run of 8.
// Plain digits such as "12345678" count too, so a file with such a part must get a new name
// whenever its content changes.
bool HasContentHash(std::string_view name) {
    std::size_t run = 0;
    bool hex = true;
    for (std::size_t i = 0; i <= name.size(); ++i) {
        // An extra '.' after the last character closes the final part, so a name without an
        // extension is judged as well.
        const char c = i < name.size() ? name[i] : '.';
        if (c == '.' || c == '-' || c == '_') {
            if (hex && run >= 8) {
                return true;
            }
            run = 0;
            hex = true;
        } else {
            ++run;
            hex = hex && std::isxdigit(static_cast<unsigned char>(c)) != 0;
        }
    }
    return false;
}

// Only the header's side is lowered, so `coding` must be passed in lower case. The first item that
// names it decides: "gzip;q=0, br" refuses gzip and accepts br. An empty header or "*" accepts
// nothing here.
bool AcceptsEncoding(std::string_view accept, std::string_view coding) {
    std::size_t start = 0;
    while (start <= accept.size()) {
        std::size_t end = accept.find(',', start);
        if (end == std::string_view::npos) {
            end = accept.size();
        }
        std::string_view item = accept.substr(start, end - start);
        std::string_view params;
        if (const std::size_t semi = item.find(';'); semi != std::string_view::npos) {
            params = item.substr(semi + 1);
            item = item.substr(0, semi);
        }
        while (!item.empty() && item.front() == ' ') {
            item.remove_prefix(1);
        }
        while (!item.empty() && item.back() == ' ') {
            item.remove_suffix(1);
        }
        if (item.size() == coding.size() &&
            std::equal(item.begin(), item.end(), coding.begin(),
                       [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; })) {
            // "q=0", "q=0.0", "q=0.000" refuse it.
            const std::size_t q = params.find("q=");
            if (q == std::string_view::npos) {
                return true;
            }
            // One digit from 1 to 9 is enough to accept: "0.5" passes '0' and '.' and stops at
            // '5'.
            for (const char c : params.substr(q + 2)) {
                if (c >= '1' && c <= '9') {
                    return true;
                }
                if (c != '0' && c != '.') {
                    break;
                }
            }
            return false;
        }
        start = end + 1;
    }
    return false;
}

Response Site::Serve(const Request& request) const {
    if (request.method != "GET" && request.method != "HEAD") {
        Response response;
        response.status = 405;
        response.contentType = "text/plain; charset=utf-8";
        response.body = "Method not allowed\n";
        response.headers.emplace_back("Allow", "GET, HEAD");
        return response;
    }
    std::string_view path = request.target;
    // The query is cut off before decoding, so an escaped "%3F" stays part of the file name.
    if (const std::size_t q = path.find_first_of("?#"); q != std::string_view::npos) {
        path = path.substr(0, q);
    }
    const std::optional<std::string> decoded = DecodePath(path);
    // These checks see decoded text, so "%5c" is found as a backslash, which Windows would take as
    // a separator that the split at '/' below misses.
    if (!decoded || decoded->empty() || decoded->front() != '/' || decoded->find('\\') != std::string::npos) {
        return NotFound();
    }
    // Every part must be a plain name: no "..", no ".", no empty parts but a trailing one, no hidden files.
    fs::path relative;
    // Starts after the leading slash. In "/a/" the empty part ends at the path's end and is
    // allowed; in "/a//b" it ends at 3 of 5 and gives 404. For "/" nothing is added and the root
    // itself is looked up.
    std::size_t start = 1;
    while (start <= decoded->size()) {
        std::size_t end = decoded->find('/', start);
        if (end == std::string::npos) {
            end = decoded->size();
        }
        const std::string_view part = std::string_view(*decoded).substr(start, end - start);
        if (part.empty()) {
            if (end != decoded->size()) {
                return NotFound();
            }
        } else if (part.front() == '.') {
            return NotFound();
        } else {
            relative /= std::string(part);
        }
        start = end + 1;
    }
    std::error_code error;
    fs::path file = _root / relative;
    if (fs::is_directory(file, error)) {
        // A folder is its index.html or nothing: no listings.
        file /= "index.html";
    }
    // Symbolic links are followed only where they stay inside the folder.
    const fs::path real = fs::canonical(file, error);
    if (error || !IsWithin(_root, real) || !fs::is_regular_file(real, error)) {
        return NotFound();
    }
    // Type and caching follow the name that was asked for, not the name a link points to.
    const std::string name = file.filename().string();

    // The precompressed copy the browser accepts, if the build made one.
    std::string encoding;
    fs::path chosen = real;
    // The order here is the preference: br wins whenever it is accepted, whatever q the browser
    // gives either coding.
    for (const std::string_view coding : {std::string_view("br"), std::string_view("gzip")}) {
        if (!AcceptsEncoding(request.acceptEncoding, coding)) {
            continue;
        }
        const fs::path copy = real.string() + (coding == "br" ? ".br" : ".gz");
        // The copy may be a link too, so it passes the same test as the file itself.
        const fs::path realCopy = fs::canonical(copy, error);
        if (!error && IsWithin(_root, realCopy) && fs::is_regular_file(realCopy, error)) {
            encoding = coding;
            chosen = realCopy;
            break;
        }
        error.clear();
    }

    const auto size = fs::file_size(chosen, error);
    const auto modified = fs::last_write_time(chosen, error);
    if (error) {
        return NotFound();
    }
    const auto ticks = static_cast<long long>(modified.time_since_epoch().count());
    std::ostringstream tag;
    // Size and time belong to the chosen copy, and the suffix keeps the codings apart even if both
    // agree. A 4096-byte br copy gives "1000-", the ticks in hex, then "-br".
    tag << '"' << std::hex << size << '-' << ticks << (encoding.empty() ? "" : "-") << encoding << '"';
    const std::string etag = tag.str();

    Response response;
    response.contentType = std::string(MediaType(name));
    response.headers.emplace_back("ETag", etag);
    // The body depends on the request's Accept-Encoding, so shared caches must not hand a
    // compressed copy to a browser that did not ask for it.
    response.headers.emplace_back("Vary", "Accept-Encoding");
    if (IsEntryFile(name)) {
        response.headers.emplace_back("Cache-Control", "no-cache");
    } else if (HasContentHash(name)) {
        response.headers.emplace_back("Cache-Control", "public, max-age=31536000, immutable");
    } else {
        response.headers.emplace_back("Cache-Control", "no-cache");
    }
    const bool page = name.ends_with(".html");
    if (!encoding.empty()) {
        response.headers.emplace_back("Content-Encoding", encoding);
    }
    // A page's policy names its own inline code, so it is read even for a 304.
    std::optional<std::string> source;
    if (page) {
        // Reads the uncompressed file even when a copy was chosen, since browsers hash the decoded
        // text.
        source = ReadFile(real);
        if (!source) {
            return NotFound();
        }
    }
    response.headers.emplace_back("Content-Security-Policy", ContentSecurityPolicy(source ? *source : ""));
    if (!request.ifNoneMatch.empty() && EtagMatches(request.ifNoneMatch, etag)) {
        response.status = 304;
        response.contentType.clear();
        return response;
    }
    // Reusing the text saves a second read and keeps body and policy from the same bytes. It is
    // moved away, so the policy must be built first.
    std::optional<std::string> body = chosen == real && source ? std::move(source) : ReadFile(chosen);
    if (!body) {
        return NotFound();
    }
    response.body = std::move(*body);
    // A HEAD answer keeps its body and is only marked, so the length is still known.
    response.headOnly = request.method == "HEAD";
    return response;
}

} // namespace bl::server
