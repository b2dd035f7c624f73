// Where lines break and how far a text shrinks to fit its box (TextFit.h), with the game's own fonts.
#include "engine/core/Paths.h"
#include "engine/render/TextFit.h"

#include <SDL2/SDL_ttf.h>
#include <gtest/gtest.h>
#include <map>

namespace bl {
namespace {

class FileFonts : public FontSource {
public:
    explicit FileFonts(std::filesystem::path file) : _file(std::move(file)) {
        if (TTF_WasInit() == 0) {
            TTF_Init();
        }
    }
    ~FileFonts() override {
        for (auto& [size, font] : _fonts) {
            TTF_CloseFont(font);
        }
    }
    TTF_Font* At(int pixelSize) override {
        TTF_Font*& font = _fonts[pixelSize];
        if (font == nullptr) {
            font = TTF_OpenFont(_file.c_str(), pixelSize);
        }
        return font;
    }

private:
    std::filesystem::path _file;
    std::map<int, TTF_Font*> _fonts;
};

TEST(TextFit, EastAsianTextBreaksBetweenCharactersButNotBeforeClosingOrAfterOpeningMarks) {
    struct Case {
        char32_t before, after;
        bool breaks;
    };
    const Case cases[] = {
        {U'あ', U'い', true},  {U'船', U'長', true},  {U'a', U'船', true},   {U'船', U'a', true},
        {U'あ', U'。', false}, {U'あ', U'、', false}, {U'ボ', U'ー', false}, {U'ち', U'ゃ', false},
        {U'「', U'あ', false}, {U'（', U'船', false}, {U'a', U'b', false},   {U' ', U'あ', false},
        {U'한', U'국', false}, {U'!', U'!', false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MayBreakBetween(c.before, c.after), c.breaks)
            << std::hex << static_cast<uint32_t>(c.before) << " " << static_cast<uint32_t>(c.after);
    }
}

TEST(TextFit, LatinTextBreaksAtSpacesAndAWordTooLongStaysWhole) {
    FileFonts fonts(AssetDir() / "fonts" / "DejaVuSans.ttf");
    TTF_Font* font = fonts.At(20);
    ASSERT_NE(font, nullptr);
    std::vector<TextLine> lines;
    const std::string s = "WINE WATER WINE";
    BreakLines(font, s, 0.0f, lines);
    ASSERT_EQ(lines.size(), 1u);
    const float whole = lines[0].width;
    BreakLines(font, s, whole * 0.75f, lines);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(s.substr(lines[0].begin, lines[0].end - lines[0].begin), "WINE WATER");
    EXPECT_EQ(s.substr(lines[1].begin, lines[1].end - lines[1].begin), "WINE");
    BreakLines(font, "UNBREAKABLE", 10.0f, lines);
    EXPECT_EQ(lines.size(), 1u);
}

TEST(TextFit, ATextThatOverflowsShrinksToTheLargestSizeThatFitsAndNoFurtherThanTheFloor) {
    FileFonts fonts(AssetDir() / "fonts" / "DejaVuSans.ttf");
    const std::string label = "LEADERBOARD";
    TTF_Font* font = fonts.At(40);
    ASSERT_NE(font, nullptr);
    std::vector<TextLine> lines;
    BreakLines(font, label, 0.0f, lines);
    const float width = lines[0].width;
    const float height = static_cast<float>(TTF_FontHeight(font));

    const TextFit roomy = FitText(fonts, label, {width + 10.0f, height + 10.0f}, 40);
    EXPECT_TRUE(roomy.fits);
    EXPECT_EQ(roomy.size, 40);

    const TextFit tight = FitText(fonts, label, {width * 0.8f, height}, 40);
    EXPECT_TRUE(tight.fits);
    EXPECT_LT(tight.size, 40);
    EXPECT_GE(tight.size, 24);
    EXPECT_LE(tight.width, width * 0.8f + 0.5f);
    // One size more would not have fitted.
    const TextFit next = FitText(fonts, label, {width * 0.8f, height}, tight.size + 1);
    EXPECT_LT(next.size, tight.size + 1);

    const TextFit hopeless = FitText(fonts, label, {width * 0.3f, height}, 40);
    EXPECT_FALSE(hopeless.fits);
    EXPECT_EQ(hopeless.size, 24);
}

} // namespace
} // namespace bl
