// Where lines break and how far a text shrinks to fit its box (TextFit.h), with the game's own fonts.
#include "engine/core/Paths.h"
#include "engine/render/TextFit.h"

#include <SDL2/SDL_ttf.h>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <optional>

namespace bl {
namespace {

// Opens one font file at whatever pixel sizes are asked for and keeps each opened size for reuse.
// The object owns the fonts, so pointers from At must not outlive it or be closed by the caller.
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
        // A new size starts as a null entry, filled in through the reference. A failed open leaves
        // it null and is tried again on the next call.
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

// Covers both sides of the rule: kana, Han and Latin next to Han may part, while a full stop,
// comma, long-vowel mark or small kana stays with what precedes it and an opening bracket with
// what follows. Two Hangul syllables stay together too.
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
    // A width limit of 0 means no limit, so this measures the full text on one line.
    BreakLines(font, s, 0.0f, lines);
    ASSERT_EQ(lines.size(), 1u);
    const float whole = lines[0].width;
    // Three quarters of that width holds the first two words but not the third. The begin and end
    // offsets leave out the space at the break.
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

    // A single word cannot wrap, so only a smaller size helps: 80% of the width calls for roughly
    // size 32 of 40, above the floor of 24.
    const TextFit tight = FitText(fonts, label, {width * 0.8f, height}, 40);
    EXPECT_TRUE(tight.fits);
    EXPECT_LT(tight.size, 40);
    EXPECT_GE(tight.size, 24);
    EXPECT_LE(tight.width, width * 0.8f + 0.5f);
    // One size more would not have fitted.
    const TextFit next = FitText(fonts, label, {width * 0.8f, height}, tight.size + 1);
    // Starting one size higher must shrink again, which shows that tight.size was the largest fit.
    EXPECT_LT(next.size, tight.size + 1);

    // 30% of the width would need about size 12, so the search stops at 24 and reports that the
    // text does not fit.
    const TextFit hopeless = FitText(fonts, label, {width * 0.3f, height}, 40);
    EXPECT_FALSE(hopeless.fits);
    EXPECT_EQ(hopeless.size, 24);
}

} // namespace
} // namespace bl

namespace bl {
namespace {

TEST(TextFit, ALanguagesFontThatIsMissingOrDamagedGivesWayToTheBaseFont) {
    if (TTF_WasInit() == 0) {
        ASSERT_EQ(TTF_Init(), 0);
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "bl-fonts-XXXXXX").string();
    // mkdtemp replaces the X's in place, so root may be taken from pattern only after this call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path root = pattern;
    const std::filesystem::path fontDir = root / "fonts";
    std::filesystem::create_directories(fontDir);
    const std::filesystem::path real = AssetDir() / "fonts" / "DejaVuSans.ttf";
    std::filesystem::copy_file(real, fontDir / "DejaVuSans.ttf");
    std::ifstream in(real, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    struct Case {
        const char* what;
        std::optional<std::string> ownFont; // the language's own DejaVuSans.ttf; none: missing
        bool fallsBack;
    };
    const Case cases[] = {
        {"its own font", bytes, false},
        {"missing", std::nullopt, true},
        {"empty", std::string(), true},
        {"not a font", std::string(4000, 'x'), true},
        {"cut short", bytes.substr(0, 2000), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path own = root / "lang" / "de" / "fonts";
        // Without this the intact font of the first case would still be there for the missing one.
        std::filesystem::remove_all(root / "lang");
        std::filesystem::create_directories(own);
        // No value writes no file at all, whereas an empty string writes a file of zero bytes.
        if (c.ownFont) {
            std::ofstream(own / "DejaVuSans.ttf", std::ios::binary) << *c.ownFont;
        }
        // Only the base folder and the language are passed; the language's own folder is found
        // beside it as lang/de/fonts.
        const OpenedFont opened = OpenFontFor(fontDir, "de", false, 20);
        ASSERT_NE(opened.font, nullptr);
        EXPECT_EQ(opened.file, c.fallsBack ? fontDir / "DejaVuSans.ttf" : own / "DejaVuSans.ttf");
        EXPECT_EQ(opened.fallbackWhy.empty(), !c.fallsBack) << opened.fallbackWhy;
        // The label is drawn: it has width.
        std::vector<TextLine> lines;
        BreakLines(opened.font, "VERLOREN", 0.0f, lines);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_GT(lines[0].width, 0.0f);
        TTF_CloseFont(opened.font);
    }
    // English has nothing to fall back from; with the base font gone there is nothing to draw with.
    OpenedFont english = OpenFontFor(fontDir, "en", false, 20);
    EXPECT_NE(english.font, nullptr);
    EXPECT_EQ(english.fallbackWhy, "");
    TTF_CloseFont(english.font);
    // The German folder still holds the truncated font of the last case, so with the base gone
    // both candidates fail.
    std::filesystem::remove(fontDir / "DejaVuSans.ttf");
    const OpenedFont none = OpenFontFor(fontDir, "de", false, 20);
    EXPECT_EQ(none.font, nullptr);
    EXPECT_NE(none.fallbackWhy, "");
    std::filesystem::remove_all(root);
}

} // namespace
} // namespace bl
