#include "content/art/Icon.h"

#include <gtest/gtest.h>

namespace bl::content::art {
namespace {

uint8_t AlphaAt(const std::vector<uint8_t>& rgba, int size, int x, int y) {
    return rgba[(static_cast<size_t>(y) * static_cast<size_t>(size) + static_cast<size_t>(x)) * 4 + 3];
}

// At every size the theme asks for, the tile is a rounded shape with clear corners and a solid middle,
// the bottles stand out from it in light pixels (the tile is dark), and the maskable form covers its whole
// square.
TEST(Icon, TileHasClearCornersAndTheMaskableFormFillsItsSquare) {
    for (const int size : {16, 32, 48, 192, 512}) {
        const std::vector<uint8_t> tile = PaintIcon(size, IconShape::Tile);
        ASSERT_EQ(tile.size(), static_cast<size_t>(size * size * 4)) << size;
        EXPECT_EQ(AlphaAt(tile, size, 0, 0), 0) << size;
        EXPECT_EQ(AlphaAt(tile, size, size - 1, size - 1), 0) << size;
        EXPECT_EQ(AlphaAt(tile, size, size / 2, size / 2), 255) << size;
        int light = 0;
        for (size_t i = 0; i < tile.size(); i += 4) {
            const float luminance = 0.2126f * tile[i] + 0.7152f * tile[i + 1] + 0.0722f * tile[i + 2];
            light += tile[i + 3] == 255 && luminance > 140.0f ? 1 : 0;
        }
        EXPECT_GT(light, size * size / 50) << size << ": no bottles to be seen";

        const std::vector<uint8_t> maskable = PaintIcon(size, IconShape::Maskable);
        int clear = 0;
        for (size_t i = 3; i < maskable.size(); i += 4) {
            clear += maskable[i] < 255 ? 1 : 0;
        }
        EXPECT_EQ(clear, 0) << size;
    }
}

} // namespace
} // namespace bl::content::art
