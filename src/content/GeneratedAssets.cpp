/*
 * Turns asset names into file name stems and reads whole files into memory, reporting failure
 * through an error text.
 */
#include "content/GeneratedAssets.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace bl::content {

// Each pair of brackets is handled wherever it stands, so "a[1][2]" becomes "a-1-2".
std::string AssetStem(std::string_view name) {
    std::string stem;
    stem.reserve(name.size());
    for (const char c : name) {
        if (c == '[') {
            stem += '-';
        } else if (c != ']') {
            stem += c;
        }
    }
    return stem;
}

std::optional<std::vector<uint8_t>> ReadAssetFile(const std::filesystem::path& file, std::string& error,
                                                  size_t maxBytes) {
    // The file closes on every return path; the deleter is not run for a null handle.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(file.c_str(), "rb"), std::fclose);
    if (!in) {
        error = "cannot open " + file.string() + ": " + std::strerror(errno);
        return std::nullopt;
    }
    std::vector<uint8_t> bytes;
    uint8_t chunk[1 << 16];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, in.get())) > 0) {
        // Checked before the chunk is appended: exactly maxBytes passes, one byte more fails.
        if (bytes.size() + got > maxBytes) {
            error = file.string() + " is larger than " + std::to_string(maxBytes) + " bytes";
            return std::nullopt;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    // fread returns 0 both at the end and on an error, so only ferror tells them apart. An empty
    // file yields an empty vector, not nullopt.
    if (std::ferror(in.get()) != 0) {
        error = "cannot read " + file.string() + ": " + std::strerror(errno);
        return std::nullopt;
    }
    return bytes;
}

} // namespace bl::content
