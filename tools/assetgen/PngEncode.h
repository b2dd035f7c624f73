#pragma once
// PNG encoding of the game's sprites with zlib at its strongest setting (the build machine only): each
// row takes the filter that leaves it the smallest sum of magnitudes, the usual heuristic, and the image
// data is deflated at level 9. About a third smaller than stb_image_write's own deflate.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace bl::assetgen {

/// An RGBA image, `width` × `height` pixels, top row first, as one PNG file; empty, with the reason in
/// `error`, on failure.
std::vector<uint8_t> EncodePng(std::span<const uint8_t> rgba, int width, int height, std::string& error);

} // namespace bl::assetgen
