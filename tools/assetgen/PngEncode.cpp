/*
 * Encodes 8-bit RGBA pixels as a PNG file in memory. Each row is tried with all five PNG filters,
 * and the one with the smallest estimated cost is stored behind its filter number. The filtered
 * rows are then compressed together with zlib and wrapped in length-and-checksum chunks. A wrong
 * size or a failed compression gives an empty result with the reason in error.
 */
#include "PngEncode.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <zlib.h>

namespace bl::assetgen {
namespace {

constexpr size_t kChannels = 4;

void PutBigEndian(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>(value >> shift));
    }
}

// The type is a four-letter literal; its fifth element, the terminating zero, is not written. The
// length counts the body alone, while the checksum covers type and body.
void PutChunk(std::vector<uint8_t>& out, const char (&type)[5], std::span<const uint8_t> body) {
    PutBigEndian(out, static_cast<uint32_t>(body.size()));
    const size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    const uLong crc = crc32(0L, out.data() + typeAt, static_cast<uInt>(4 + body.size()));
    PutBigEndian(out, static_cast<uint32_t>(crc));
}

// Picks whichever of left (a), above (b) and upper left (c) is nearest to a + b - c. For 10, 20
// and 12 the estimate is 18, the distances are 8, 2 and 6, and b wins. Ties go to a, then b, in
// the order decoders use.
uint8_t Paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return static_cast<uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// The row filtered with `filter` (0 none, 1 sub, 2 up, 3 average, 4 Paeth) against the row above it.
void Filter(int filter, std::span<const uint8_t> row, std::span<const uint8_t> above,
            std::span<uint8_t> out) {
    for (size_t x = 0; x < row.size(); ++x) {
        // The first pixel has no left neighbour, and PNG counts missing neighbours as 0.
        const int a = x >= kChannels ? row[x - kChannels] : 0;
        const int b = above[x];
        const int c = x >= kChannels ? above[x - kChannels] : 0;
        int predicted = 0;
        switch (filter) {
        case 1:
            predicted = a;
            break;
        case 2:
            predicted = b;
            break;
        case 3:
            predicted = (a + b) / 2;
            break;
        case 4:
            predicted = Paeth(a, b, c);
            break;
        default:
            break;
        }
        // The difference wraps modulo 256, and the decoder's addition wraps back: 5 predicted as
        // 10 is stored as 251.
        out[x] = static_cast<uint8_t>(row[x] - predicted);
    }
}

} // namespace

std::vector<uint8_t> EncodePng(std::span<const uint8_t> rgba, int width, int height, std::string& error) {
    const size_t stride = static_cast<size_t>(width) * kChannels;
    if (width <= 0 || height <= 0 || rgba.size() != stride * static_cast<size_t>(height)) {
        error = "an image of " + std::to_string(width) + " x " + std::to_string(height) + " pixels needs " +
                std::to_string(stride * static_cast<size_t>(std::max(height, 0))) + " bytes";
        return {};
    }
    std::vector<uint8_t> filtered;
    // One extra byte in each row holds its filter number.
    filtered.reserve((stride + 1) * static_cast<size_t>(height));
    const std::vector<uint8_t> zeros(stride, 0);
    std::array<std::vector<uint8_t>, 5> tries;
    for (auto& t : tries) {
        t.resize(stride);
    }
    for (size_t y = 0; y < static_cast<size_t>(height); ++y) {
        const std::span<const uint8_t> row = rgba.subspan(y * stride, stride);
        // Prediction uses the original row above, not its filtered form, because a decoder has
        // restored that row by then. The first row is predicted from zeros.
        const std::span<const uint8_t> above =
            y > 0 ? rgba.subspan((y - 1) * stride, stride) : std::span(zeros);
        int best = 0;
        uint64_t bestCost = UINT64_MAX;
        for (int filter = 0; filter < 5; ++filter) {
            Filter(filter, row, above, tries[static_cast<size_t>(filter)]);
            uint64_t cost = 0;
            for (const uint8_t v : tries[static_cast<size_t>(filter)]) {
                // Bytes count by their distance from zero as signed values, so 251 costs 5. Small
                // sums tend to compress better.
                cost += v < 128 ? v : 256u - v;
            }
            // A strict comparison keeps the lowest filter number on a tie, so an all-zero first
            // row takes filter 0.
            if (cost < bestCost) {
                bestCost = cost;
                best = filter;
            }
        }
        filtered.push_back(static_cast<uint8_t>(best));
        filtered.insert(filtered.end(), tries[static_cast<size_t>(best)].begin(),
                        tries[static_cast<size_t>(best)].end());
    }

    // Enough room for the worst case; compress2 then replaces packedSize with the size really
    // used.
    uLongf packedSize = compressBound(static_cast<uLong>(filtered.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, filtered.data(), static_cast<uLong>(filtered.size()),
                  Z_BEST_COMPRESSION) != Z_OK) {
        error = "zlib cannot compress the image";
        return {};
    }
    packed.resize(packedSize);

    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    PutBigEndian(header, static_cast<uint32_t>(width));
    PutBigEndian(header, static_cast<uint32_t>(height));
    // 8 bits a channel, RGBA, deflate, adaptive filtering, no interlace.
    header.insert(header.end(), {8, 6, 0, 0, 0});
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", packed);
    PutChunk(png, "IEND", {});
    return png;
}

} // namespace bl::assetgen
