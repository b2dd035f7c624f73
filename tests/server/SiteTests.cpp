// The site rules: the precompressed copy the browser accepts, media types, caching, ETag and 304, the
// security headers, and no path outside the folder.

#include "ApiFixture.h"

#include <fstream>
#include <gtest/gtest.h>

namespace bl::server::test {
namespace {

namespace fs = std::filesystem;

// Parent folders come first because an ofstream does not create them. Binary mode keeps the bytes
// as given, and the temporary stream closes at the end of the statement, so the file is complete
// before the next step.
void Write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

class SiteTest : public ApiFixture {
protected:
    // A copy and its source hold different text, so a body alone tells which file was served. The
    // folder is filled before Site::Open, and a failed open ends the set-up with its reason
    // instead of building an API without a site.
    void SetUp() override {
        const fs::path site = files.Path() / "site";
        Write(site / "index.html", "<!DOCTYPE html>index");
        Write(site / "index.html.br", "BR-index");
        Write(site / "index.html.gz", "GZ-index");
        Write(site / "bottleline.wasm", "wasm");
        Write(site / "bottleline.wasm.gz", "GZ-wasm");
        Write(site / "bottleline.0123abcd.js", "hashed");
        Write(site / "sw.js", "worker");
        Write(site / "manifest.webmanifest", "{}");
        Write(site / "icons" / "icon-192.png", "png");
        Write(site / ".hidden", "hidden");
        // Lies beside the site folder, so a single ".." from the site's root would reach it.
        Write(files.Path() / "secret.txt", "secret");
        // The two links differ in where they lead: this one leaves the folder and must be refused,
        // while link-in.js stays inside and must be served.
        fs::create_symlink(files.Path() / "secret.txt", site / "link-out");
        fs::create_symlink(site / "sw.js", site / "link-in.js");
        std::string why;
        std::optional<Site> opened = Site::Open(site, why);
        ASSERT_TRUE(opened) << why;
        Build(ApiOptions{}, std::move(opened));
    }

    // Turns the callback interface into a plain call: the future blocks until the handler answers,
    // which also keeps the promise captured by reference alive. The handler must answer exactly
    // once, since a second set_value throws.
    Response Get(const std::string& target, const std::string& acceptEncoding = "",
                 const std::string& etag = "", const std::string& method = "GET") {
        Request request;
        request.method = method;
        request.target = target;
        request.acceptEncoding = acceptEncoding;
        request.ifNoneMatch = etag;
        request.peer = "192.0.2.1";
        std::promise<Response> promise;
        api->Handle(request, [&](Response r) { promise.set_value(std::move(r)); });
        return promise.get_future().get();
    }

    TempFolder files;
};

TEST_F(SiteTest, ServesThePrecompressedCopyTheBrowserAccepts) {
    struct Case {
        std::string target, accept, body, encoding;
    };
    // An empty encoding means the plain file. In the third row "br;q=0" names br but refuses it,
    // so the gzip copy wins although its weight is only 0.5.
    const Case cases[] = {
        {"/", "gzip, deflate, br", "BR-index", "br"},
        {"/index.html", "gzip", "GZ-index", "gzip"},
        {"/", "br;q=0, gzip;q=0.5", "GZ-index", "gzip"},
        {"/", "", "<!DOCTYPE html>index", ""},
        {"/", "identity", "<!DOCTYPE html>index", ""},
        {"/bottleline.wasm", "br, gzip", "GZ-wasm", "gzip"}, // no .br made: the next one the browser takes
        {"/sw.js", "br, gzip", "worker", ""},
    };
    for (const Case& c : cases) {
        const Response r = Get(c.target, c.accept);
        EXPECT_EQ(r.status, 200) << c.target << " " << c.accept;
        EXPECT_EQ(r.body, c.body) << c.target << " " << c.accept;
        const std::string* encoding = r.Header("Content-Encoding");
        // A missing header counts as "", which is how the plain rows state that no encoding may be
        // announced.
        EXPECT_EQ(encoding ? *encoding : "", c.encoding) << c.target << " " << c.accept;
        // Vary is needed on the plain answers too: without it a shared cache could hand one
        // browser's copy to another that cannot read it.
        ASSERT_NE(r.Header("Vary"), nullptr);
    }
}

TEST_F(SiteTest, TypesCachingAndSecurityHeaders) {
    struct Case {
        std::string target, type, cache;
    };
    // Only the name with a hash in it may be kept for a year (365 * 24 * 3600 = 31536000 s),
    // because new content gets a new name. The others keep their name when they change, so the
    // browser must ask again each time.
    const Case cases[] = {
        {"/", "text/html; charset=utf-8", "no-cache"},
        {"/sw.js", "text/javascript; charset=utf-8", "no-cache"},
        {"/manifest.webmanifest", "application/manifest+json", "no-cache"},
        {"/bottleline.wasm", "application/wasm", "no-cache"},
        {"/bottleline.0123abcd.js", "text/javascript; charset=utf-8", "public, max-age=31536000, immutable"},
        {"/icons/icon-192.png", "image/png", "no-cache"},
        {"/link-in.js", "text/javascript; charset=utf-8", "no-cache"},
    };
    for (const Case& c : cases) {
        const Response r = Get(c.target);
        // Stops before the header pointers below are dereferenced on an answer that is not the
        // file.
        ASSERT_EQ(r.status, 200) << c.target;
        EXPECT_EQ(r.contentType, c.type) << c.target;
        EXPECT_EQ(*r.Header("Cache-Control"), c.cache) << c.target;
        EXPECT_EQ(*r.Header("X-Content-Type-Options"), "nosniff");
        const std::string csp = *r.Header("Content-Security-Policy");
        EXPECT_NE(csp.find("default-src 'self'"), std::string::npos);
        // Lets the browser compile WebAssembly without allowing eval for scripts.
        EXPECT_NE(csp.find("'wasm-unsafe-eval'"), std::string::npos);
    }
}

TEST_F(SiteTest, AnswersARevalidationWith304PerEncoding) {
    const Response first = Get("/", "br");
    const std::string etag = *first.Header("ETag");
    const Response again = Get("/", "br", etag);
    EXPECT_EQ(again.status, 304);
    EXPECT_TRUE(again.body.empty());
    EXPECT_EQ(*again.Header("ETag"), etag);
    // The gzip copy is another representation with its own tag.
    EXPECT_EQ(Get("/", "gzip", etag).status, 200);
    // If-None-Match may carry a list, and one matching tag in it is enough.
    EXPECT_EQ(Get("/", "br", "\"other\", " + etag).status, 304);
    const Response head = Get("/", "br", "", "HEAD");
    EXPECT_EQ(head.status, 200);
    EXPECT_TRUE(head.headOnly);
}

TEST_F(SiteTest, NothingOutsideTheFolderAndNoListings) {
    // The encoded forms check that the path is judged after decoding:
    // "/icons/..%2f..%2fsecret.txt" becomes icons/../../secret.txt, which climbs out of the site.
    // The rest cover folders, a hidden file, a NUL, an unfinished escape, a backslash, an empty
    // segment and a missing file.
    const char* refused[] = {
        "/../secret.txt",
        "/%2e%2e/secret.txt",
        "/icons/..%2f..%2fsecret.txt",
        "/icons/%2E%2E/%2E%2E/secret.txt",
        "/link-out",
        "/icons/",
        "/icons",
        "/.hidden",
        "/%00index.html",
        "/index.html%",
        "/..\\secret.txt",
        "/icons//icon-192.png",
        "/nothing-here.js",
    };
    for (const char* target : refused) {
        const Response r = Get(target);
        EXPECT_EQ(r.status, 404) << target;
        // Several targets contain the word themselves, so an error page that echoed the path would
        // fail here as well as one that leaked the file.
        EXPECT_EQ(r.body.find("secret"), std::string::npos) << target;
    }
    EXPECT_EQ(Get("/", "", "", "POST").status, 405);
    // The API's own routes are not the site's.
    EXPECT_EQ(Get("/v1/unknown").status, 404);
    EXPECT_EQ(Get("/v1/health").status, 200);
}

TEST(SiteRules, APagesPolicyAllowsExactlyItsOwnInlineCode) {
    // One of each kind: an inline style, an inline script, a script loaded by src, and an event
    // handler attribute.
    const std::string page = "<style>b{}</style><script>go()</script><script src=\"x.js\"></script>"
                             "<button onclick=\"location.reload()\">";
    const std::string policy = Site::ContentSecurityPolicy(page);
    // echo -n 'go()' | openssl dgst -sha256 -binary | base64, and the same for the others.
    EXPECT_NE(policy.find("script-src 'self' 'wasm-unsafe-eval' 'sha256-"), std::string::npos) << policy;
    // Sources such as 'self' and the hashes stand in a pair of quotes, so an odd count means one
    // was left open.
    EXPECT_EQ(std::count(policy.begin(), policy.end(), '\'') % 2, 0);
    // Browsers apply a hash to an attribute such as onclick only when this keyword is present.
    EXPECT_NE(policy.find("'unsafe-hashes'"), std::string::npos);
    EXPECT_NE(policy.find("style-src 'self' 'sha256-"), std::string::npos);
    EXPECT_EQ(policy.find("unsafe-inline"), std::string::npos);
    // Without a page there is no inline code to allow, so neither hashes nor their keyword may
    // appear.
    const std::string plain = Site::ContentSecurityPolicy();
    EXPECT_EQ(plain.find("sha256"), std::string::npos);
    EXPECT_EQ(plain.find("unsafe-hashes"), std::string::npos);
}

// Eight or ten hex digits after a dot or a dash count as a hash; the "192" of an icon's size and
// the bare "abc123" do not. An encoding is matched without regard to case, and a weight of zero
// refuses it however many decimals it has.
TEST(SiteRules, HashedNamesAndAcceptedEncodings) {
    EXPECT_TRUE(HasContentHash("bottleline.3f9a0c1d.wasm"));
    EXPECT_TRUE(HasContentHash("chunk-0123abcdef.js"));
    EXPECT_FALSE(HasContentHash("bottleline.wasm"));
    EXPECT_FALSE(HasContentHash("icon-192.png"));
    EXPECT_FALSE(HasContentHash("abc123.js"));
    EXPECT_TRUE(AcceptsEncoding("gzip, deflate, br", "br"));
    EXPECT_TRUE(AcceptsEncoding("BR;q=0.1", "br"));
    EXPECT_FALSE(AcceptsEncoding("br;q=0", "br"));
    EXPECT_FALSE(AcceptsEncoding("br;q=0.000, gzip", "br"));
    EXPECT_FALSE(AcceptsEncoding("gzip", "br"));
    EXPECT_FALSE(AcceptsEncoding("", "gzip"));
}

} // namespace
} // namespace bl::server::test
