// The game in every language it speaks: a `sim --language` run plays in it and the choice is kept; the
// menu's LANGUAGE button switches at once; and every text of every screen, in every language, fits its
// rectangle on the smallest screens the game lays out for (shrunk at most to the floor, TextFit.h),
// drawn by a font that has all its characters.
#include "../support/PoTemplate.h"
#include "ScreensDriver.h"
#include "ServicesSupport.h"
#include "app/ReplayView.h"
#include "app/SimRunner.h"
#include "content/Scenes.h"
#include "engine/core/Language.h"
#include "engine/core/Paths.h"
#include "engine/platform/KeyNames.h"
#include "engine/render/TextFit.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/Scene.h"
#include "game/Ranks.h"

#include <SDL2/SDL_ttf.h>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace bl::scenario {
namespace {

std::vector<nlohmann::json> TextRecords(const std::string& output) {
    std::vector<nlohmann::json> texts;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        const nlohmann::json record = nlohmann::json::parse(line, nullptr, false);
        if (record.is_object() && record.value("type", "") == "text") {
            texts.push_back(record);
        }
    }
    return texts;
}

std::string RunSim(app::SimOptions options) {
    std::ostringstream out;
    app::SimRunner runner(options, out);
    EXPECT_EQ(runner.Run(), 0);
    return out.str();
}

TEST(Languages, ASimRunInGermanShowsGermanAndItsChoiceOutlivesTheRun) {
    TempFolder folder("language-sim");
    app::SimOptions options;
    options.dataDir = folder.path;
    options.trace = true;
    options.until = {app::UntilKind::Seconds, 1.0, ""};
    // Whatever the machine's locale says, a run given no language and none kept plays in English.
    ::setenv("LANGUAGE", "de", 1);
    const auto english = TextRecords(RunSim(options));
    ::unsetenv("LANGUAGE");
    EXPECT_TRUE(std::any_of(english.begin(), english.end(), [](const nlohmann::json& r) {
        return r["object"] == "bookPageScoreTexts[1]" && r["value"] == "-LOCKED-";
    }));
    options.language = "de";
    const auto first = TextRecords(RunSim(options));
    // The pages of the locked levels say so in German.
    const auto locked = std::count_if(first.begin(), first.end(), [](const nlohmann::json& r) {
        return r["object"] == "bookPageScoreTexts[1]" && r["value"] == "-GESPERRT-";
    });
    EXPECT_EQ(locked, 1);

    // The next run is given no language: it plays in the one chosen before.
    options.language.clear();
    options.level = 2;
    options.until = {app::UntilKind::Seconds, 4.0, ""};
    const auto second = TextRecords(RunSim(options));
    std::set<std::string> shown;
    for (const nlohmann::json& r : second) {
        shown.insert(r["value"].get<std::string>());
    }
    EXPECT_TRUE(shown.contains("-GESPERRT-"));
    EXPECT_FALSE(shown.contains("-LOCKED-"));
    lang::Use("en", AssetDir() / "lang");
}

TEST(Languages, TheLanguageButtonSwitchesEveryTextAtOnceAndKeepsTheChoice) {
    TempFolder folder("language-button");
    {
        ScreensDriver d({.dataDir = folder.path});
        d.RunSeconds(0.5);
        EXPECT_EQ(d.TextOf("continueButtonLabel"), "CONTINUE");
        EXPECT_EQ(d.TextOf("languageText"), "ENGLISH");
        d.Call("LanguageClicked");
        d.Frame();
        EXPECT_EQ(lang::Current().code, "de");
        EXPECT_EQ(d.TextOf("continueButtonLabel"), "WEITER");
        EXPECT_EQ(d.TextOf("languageText"), "DEUTSCH");
        EXPECT_EQ(d.TextOf("bookPageScoreTexts[3]"), "-GESPERRT-");
        // Round the list and back to German.
        for (size_t i = 0; i < lang::Languages().size(); ++i) {
            d.Call("LanguageClicked");
        }
        EXPECT_EQ(d.TextOf("languageText"), "DEUTSCH");
    }
    ScreensDriver again({.dataDir = folder.path});
    again.RunSeconds(0.5);
    EXPECT_EQ(again.TextOf("continueButtonLabel"), "WEITER");
    lang::Use("en", AssetDir() / "lang");
}

// Fonts at every size a text is tried at, for one language.
class Fonts : public FontSource {
public:
    explicit Fonts(std::string language) : _language(std::move(language)) {
        if (TTF_WasInit() == 0) {
            TTF_Init();
        }
    }
    ~Fonts() override {
        for (auto& [key, font] : _fonts) {
            if (font != nullptr) {
                TTF_CloseFont(font);
            }
        }
    }
    void Bold(bool bold) { _bold = bold; }
    TTF_Font* At(int pixelSize) override {
        TTF_Font*& font = _fonts[{_bold, pixelSize}];
        if (font == nullptr) {
            font = OpenFontFor(AssetDir() / "fonts", _language, _bold, pixelSize).font;
        }
        return font;
    }

private:
    std::string _language;
    bool _bold = false;
    std::map<std::pair<bool, int>, TTF_Font*> _fonts;
};

// A text a screen may show in a box, by the English key it comes from.
struct Shown {
    std::string key;
    std::function<std::string()> text;
    int fontSize = 0; // 0: the box's own
    std::optional<bool> bold;
};

Shown Key(const std::string& key) {
    return {key, [key] { return lang::Tr(key); }};
}
Shown Pattern(const std::string& key, std::vector<std::string> args) {
    return {key, [key, args] {
                std::string text = lang::Tr(key);
                switch (args.size()) {
                case 1:
                    return lang::Format(text, {args[0]});
                case 2:
                    return lang::Format(text, {args[0], args[1]});
                default:
                    return lang::Format(text, {args[0], args[1], args[2]});
                }
            }};
}

// What the game composes into the texts it changes while it is played, by the object that shows it
// (a name, or the start of one), each with the widest values it can take.
std::vector<std::pair<std::string, std::vector<Shown>>> Composed() {
    const auto number = [](int64_t n) { return [n] { return lang::Number(n); }; };
    const auto level = [&] {
        return Shown{"LEVEL %s", [] { return lang::Format(lang::Tr("LEVEL %s"), {lang::Number(16)}); }};
    };
    std::vector<Shown> titles, bookTitles, cheers, days, moments, summary;
    for (size_t i = 0; i < game::kScoreStrings.size(); ++i) {
        titles.push_back(Key(game::kScoreStrings[i]));
        if (i >= 1 && i <= 4) {
            bookTitles.push_back(Key(game::kScoreStrings[i]));
        }
    }
    bookTitles.push_back(Key("-LOCKED-"));
    for (const char* toast :
         {"CHEERS!", "SLAINTE!", "SKOAL!", "BOTTOMS UP!", "GOOD HEALTH!", "TO YOUR HEALTH!"}) {
        cheers.push_back(Key(toast));
    }
    cheers.push_back(level());
    for (const char* month :
         {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"}) {
        days.push_back({month, [month] {
                            return lang::Format(lang::Tr("%1$s %2$s %3$s"), {"28", lang::Tr(month), "2026"});
                        }});
        moments.push_back({"OFFLINE - AS OF %s", [month] {
                               const std::string d =
                                   lang::Format(lang::Tr("%1$s %2$s %3$s"), {"28", lang::Tr(month), "2026"});
                               return lang::Format(lang::Tr("OFFLINE - AS OF %s"),
                                                   {lang::Format(lang::Tr("%1$s %2$s UTC"), {d, "06:30"})});
                           }});
    }
    days.push_back({"%1$s %2$s %3$s", days.front().text});
    moments.push_back({"%1$s %2$s UTC", moments.front().text});
    moments.push_back(Key("OFFLINE"));
    moments.push_back(Key("UPDATING..."));
    for (int n = 0; n <= 5; ++n) {
        summary.push_back({"%s OF %s UNLOCKED", [n] {
                               return lang::Format(lang::TrN("%s OF %s UNLOCKED", "%s OF %s UNLOCKED", n),
                                                   {lang::Number(n), lang::Number(5)});
                           }});
    }
    // What the controls panel shows in an entry: a request, or the name of a key or button.
    std::vector<Shown> keyNames{Key("PRESS A KEY"), Key("OR A BUTTON")};
    for (const bl::Key key : platform::KeysWithCatalogueNames()) {
        keyNames.push_back(
            {platform::KeyCatalogueName(key), [key] { return platform::LocalizedKeyLabel(key); }});
    }
    const Shown boardLevel{"Level %s", [] { return lang::Format(lang::Tr("Level %s"), {lang::Number(16)}); }};
    return {
        {"paperScoreText", titles},
        {"bookPageScoreTexts", bookTitles},
        {"bookPagePercentTexts", {Key("-LOCKED-"), {"100", number(100)}, Pattern("%s%%", {"0"})}},
        {"bookPageLevelText", {level()}},
        {"levelText", cheers},
        {"scoreText", {Pattern("SCORE: %s", {"9999"})}},
        {"paperLevelText", {level()}},
        {"paperPercentText", {Pattern("%s%%", {"100"})}},
        {"controlsDrinkKeyText", keyNames},
        {"controlsDrinkButtonText", keyNames},
        {"achievementRow", {}}, // the rows' parts, below
        {"achievementsSummaryText", summary},
        {"leaderboardsStatusText", moments},
        {"leaderboardAllTimeText",
         {{"#%s of %s",
           [] {
               return lang::Format(lang::Tr("#%s of %s"), {lang::Number(1234), lang::Number(34567)});
           }}}},
        {"leaderboardWeekText",
         {{"#%s of %s",
           [] {
               return lang::Format(lang::Tr("#%s of %s"), {lang::Number(1234), lang::Number(34567)});
           }}}},
        // A best the server has not proven says so.
        {"leaderboardRow0Caption", {Key("YOUR BEST"), Key("UNVERIFIED BEST")}},
        {"leaderboardRow0Best",
         {{boardLevel.key, boardLevel.text, 60, true},
          {"NO SCORE YET", [] { return lang::Tr("NO SCORE YET"); }, 36, false}}},
        // A replay's buttons show what a press does next.
        {"replayPauseButtonLabel",
         {Key("PAUSE"), {"PLAY", [] { return lang::TrContext("replay", "PLAY"); }}}},
        {"replaySpeedButtonLabel", {Key("2X"), Key("1X")}},
        {"State", {Key("LOCKED"), Key("UNLOCKED")}},
        {"When", days},
        {"Share",
         {Pattern("%s%% of players", {"100"}),
          {"<1%% of players", [] { return lang::Format(lang::Tr("<1%% of players"), {}); }}}},
        // A board's line whose run the server played again carries a check mark.
        {"Score", {boardLevel, {boardLevel.key, [text = boardLevel.text] { return text() + " \u2713"; }}}},
        {"Rank", {{"#", [] { return "#" + lang::Number(12345); }}}},
        // The frame-rate overlay (--fps) on a fast display.
        {"frameRateText",
         {{"FPS - %1$s / Resolution - %2$s x %3$s @ %4$sHz",
           [] {
               return lang::Format(lang::Tr("FPS - %1$s / Resolution - %2$s x %3$s @ %4$sHz"),
                                   {lang::Decimal(239.99, 2), "3840", "2160", "240"});
           }}}},
    };
}

const std::vector<Shown>* ComposedFor(const std::string& object,
                                      const std::vector<std::pair<std::string, std::vector<Shown>>>& table) {
    for (const auto& [name, shown] : table) {
        const bool ending =
            name == "State" || name == "When" || name == "Share" || name == "Score" || name == "Rank";
        const bool matches = ending
                                 ? object.ends_with(name) && object.size() > name.size()
                                 : object == name || (object.starts_with(name) && object[name.size()] == '[');
        if (matches && !shown.empty()) {
            return &shown;
        }
    }
    return nullptr;
}

std::set<std::string> TemplateKeys() {
    std::set<std::string> keys;
    for (const auto& entry : test::PoTemplateEntries()) {
        keys.insert(entry.second);
    }
    return keys;
}

struct Measured {
    std::string language, key, object;
    glm::vec2 box;
    int fontSize = 0;
    TextFit fit;
    std::string text;
};

TEST(Languages, EveryTextOfEveryScreenFitsItsBoxInEveryLanguage) {
    const auto composed = Composed();
    std::set<std::string> measuredKeys;
    std::vector<std::string> problems;
    // The English texts of the built screens are the keys of what the other languages show there.
    std::map<std::string, std::string> englishOf;
    // The smallest screens the game lays itself out on: a phone's, full screen and under the browser's
    // bars, the narrowest window it plays in, and a 4:3 tablet's. A display narrower than the narrowest
    // render width is laid out at its own size (PLIXGraphicSettings).
    const Resolution screens[] = {{915, 412}, {915, 340}, {640, 360}, {1024, 768}};
    for (const Resolution screen : screens) {
        for (const lang::LanguageInfo& language : lang::Languages()) {
            ScreensDriver d({.seed = [](PlayerPrefs& prefs) { prefs.SetInt("UnlockedLevelIndex", 3); },
                             .display = screen,
                             .screen = screen,
                             .language = std::string(language.code)});
            d.RunSeconds(0.2);
            ASSERT_EQ(lang::Current().code, language.code);
            ASSERT_EQ(Screen::width(), screen.width);
            ASSERT_EQ(Screen::height(), screen.height);
            Fonts fonts{std::string(language.code)};
            const auto measure = [&](const Text& text, const std::string& key, const std::string& shown,
                                     int fontSize, bool bold) {
                if (shown.empty() || text.rectTransform() == nullptr) {
                    return;
                }
                measuredKeys.insert(key);
                fonts.Bold(bold);
                const glm::vec2 box = text.rectTransform()->rect().size;
                const TextFit fit = FitText(fonts, shown, box, fontSize);
                const std::string where =
                    std::string(language.code) + " at " + std::to_string(screen.width) + " x " +
                    std::to_string(screen.height) + ": \"" + key + "\" in " + text.gameObject().name() +
                    " (" + std::to_string(static_cast<int>(box.x)) + " x " +
                    std::to_string(static_cast<int>(box.y)) + " at " + std::to_string(fontSize) + " px)";
                if (!fit.fits) {
                    problems.push_back(where + " does not fit even at " + std::to_string(fit.size) +
                                       " px: \"" + shown + "\" needs " +
                                       std::to_string(static_cast<int>(fit.width)) + " x " +
                                       std::to_string(static_cast<int>(fit.height)));
                }
                TTF_Font* font = fonts.At(fontSize);
                for (size_t i = 0; i < shown.size();) {
                    const uint32_t cp = NextCodepoint(shown, i);
                    if (cp > ' ' && font != nullptr && TTF_GlyphIsProvided32(font, cp) == 0) {
                        problems.push_back(where + ": the font has no glyph for U+" + std::to_string(cp));
                    }
                }
            };
            const auto measureScene = [&](Scene& scene) {
                for (const auto& object : scene.objects()) {
                    const Text* text = object->GetComponent<Text>();
                    if (text == nullptr) {
                        continue;
                    }
                    const std::string& name = object->name();
                    const bool bold = text->font() == "display" || text->bold();
                    if (const std::vector<Shown>* shown = ComposedFor(name, composed)) {
                        for (const Shown& s : *shown) {
                            measure(*text, s.key, s.text(), s.fontSize != 0 ? s.fontSize : text->fontSize(),
                                    s.bold.value_or(bold));
                        }
                        continue;
                    }
                    const std::string id = scene.name() + "/" + name;
                    if (language.code == "en") {
                        englishOf[id] = text->text();
                    }
                    const auto english = englishOf.find(id);
                    measure(*text, english != englishOf.end() ? english->second : name, text->text(),
                            text->fontSize(), bold);
                }
            };
            measureScene(d.game().engine().persistentScene());
            // Over the game scene, what a replay adds: its controls, the logbook's WATCH and LINK (shown
            // where a level's best run is kept; LINK in the browser) and the result's COPY LINK (browser).
            Scene& game = *d.game().engine().activeScene();
            app::MakeReplayControls(game);
            ASSERT_NE(app::LogbookWatchButton(game, 0), nullptr);
            ASSERT_NE(app::LogbookLinkButton(game, 0), nullptr);
            ASSERT_NE(app::ResultLinkButton(game), nullptr);
            measureScene(game);
            d.game().engine().LoadSceneNow(content::kPrivacyScene);
            d.Frame();
            measureScene(*d.game().engine().activeScene());
        }
    }
    lang::Use("en", AssetDir() / "lang");
    for (const std::string& problem : problems) {
        ADD_FAILURE() << problem;
    }
    // A text no box shows could not be checked: every key of the template must have been measured.
    for (const std::string& key : TemplateKeys()) {
        EXPECT_TRUE(measuredKeys.contains(key)) << "\"" << key << "\" is in no box the fit table knows of";
    }
}

} // namespace
} // namespace bl::scenario
