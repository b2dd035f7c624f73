#pragma once
// The browser build's static files, served as a careful static host would: the precompressed copy the
// browser accepts (file.br, then file.gz, made at build time; never compressed here), the right types,
// no-cache for the entry files and a year's immutable caching for names that carry a content hash,
// ETag and 304, the security headers, no directory listings and nothing from outside the folder.
// Serve reads the file system only; safe from any thread.

#include "server/Http.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace bl::server {

class Site {
public:
    /// nullopt with `why` when `folder` is not a readable directory.
    static std::optional<Site> Open(const std::filesystem::path& folder, std::string& why);

    /// Answers a GET or HEAD of `request.target`: 200, 304, 404 or 405.
    Response Serve(const Request& request) const;

    /// The Content-Security-Policy of a file: only the site's own origin (and WebAssembly compiled from
    /// it); for a page (`html` its text) also exactly its own inline scripts, styles and handlers, by hash.
    static std::string ContentSecurityPolicy(std::string_view html = {});

private:
    explicit Site(std::filesystem::path root) : _root(std::move(root)) {}
    std::filesystem::path _root; // canonical
};

/// The file's media type from its extension.
std::string_view MediaType(std::string_view fileName);
/// True when the name carries a content hash: a dot- or dash-separated part of 8 or more hex digits
/// ("bottleline.3f9a0c1d.wasm", "chunk-0123abcd.js").
bool HasContentHash(std::string_view fileName);
/// True when `acceptEncoding` accepts `coding` (a q of 0 refuses it).
bool AcceptsEncoding(std::string_view acceptEncoding, std::string_view coding);

} // namespace bl::server
