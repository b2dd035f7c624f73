// The fonts the build cuts down (tools/fonts/subset_fonts.py) can draw whatever the screens show: the
// texts the scenes are built with and those the game composes while it is played, checked against the
// characters the cut fonts were made for (fonts/glyphs.txt in the asset folder).
#include "ScreensDriver.h"
#include "engine/core/Paths.h"
#include "engine/scene/Scene.h"

#include <fstream>
#include <set>

namespace bl::scenario {
namespace {

std::set<uint32_t> GlyphList() {
    std::set<uint32_t> glyphs;
    std::ifstream in(AssetDir() / "fonts" / "glyphs.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with("U+")) {
            glyphs.insert(static_cast<uint32_t>(std::stoul(line.substr(2), nullptr, 16)));
        }
    }
    return glyphs;
}

// The code points of UTF-8 text; a broken sequence reads as U+FFFD, which no list holds.
std::vector<uint32_t> CodePoints(const std::string& text) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < text.size();) {
        const auto b0 = static_cast<uint8_t>(text[i]);
        const int extra = b0 < 0x80 ? 0 : (b0 >> 5) == 6 ? 1 : (b0 >> 4) == 14 ? 2 : (b0 >> 3) == 30 ? 3 : -1;
        if (extra < 0 || i + static_cast<size_t>(extra) >= text.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        uint32_t cp = extra == 0 ? b0 : (b0 & (0x3Fu >> extra));
        for (int k = 1; k <= extra; ++k) {
            cp = (cp << 6) | (static_cast<uint8_t>(text[i + static_cast<size_t>(k)]) & 0x3Fu);
        }
        out.push_back(cp);
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

// Every text of the live scenes, by object name.
std::vector<std::pair<std::string, std::string>> SceneTexts(app::GameWiring& game) {
    std::vector<std::pair<std::string, std::string>> texts;
    for (Scene* scene : {&game.engine().persistentScene(), game.engine().activeScene()}) {
        for (const auto& object : scene->objects()) {
            if (const Text* text = object->GetComponent<Text>()) {
                texts.emplace_back(object->name(), text->text());
            }
        }
    }
    return texts;
}

TEST(GlyphCoverage, TheCutFontsDrawEveryTextTheScreensShow) {
    const std::set<uint32_t> glyphs = GlyphList();
    ASSERT_FALSE(glyphs.empty()) << "no glyph list in " << (AssetDir() / "fonts").string();

    std::vector<std::pair<std::string, std::string>> shown;
    ScreensDriver d({.seed = [](PlayerPrefs& prefs) { prefs.SetInt("UnlockedLevelIndex", 2); }});
    d.RunSeconds(2.0);
    const auto menu = SceneTexts(d.game());
    shown.insert(shown.end(), menu.begin(), menu.end());
    // A level played to its result, and one failed, then the logbook with their pages.
    d.PlayPerfectly({true, 0, 0, {}});
    d.Call("ContinueGameClicked");
    ASSERT_TRUE(d.RunUntil([&] { return d.Active("successButtons"); }));
    d.StopBot();
    d.Call("RestartButtonClicked");
    ASSERT_TRUE(d.RunUntil([&] { return d.Active("failedButtons"); }));
    const auto result = SceneTexts(d.game());
    shown.insert(shown.end(), result.begin(), result.end());
    d.Call("CloseButtonClicked");
    d.RunSeconds(3.0);
    for (const Record& r : d.Of("text")) {
        shown.emplace_back(r.fields.value("object", ""), r.fields.value("value", ""));
    }

    ASSERT_GT(shown.size(), 50u);
    for (const auto& [object, text] : shown) {
        for (const uint32_t cp : CodePoints(text)) {
            EXPECT_TRUE(cp < 0x20 || glyphs.contains(cp))
                << object << " shows \"" << text << "\", whose U+" << std::hex << cp << " the cut fonts lack";
        }
    }
}

} // namespace
} // namespace bl::scenario
