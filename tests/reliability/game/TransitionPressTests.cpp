// A press that reaches a screen button while the fade of a transition covers the screen (a second finger,
// a scripted call) does nothing: one transition at a time, and the screens it leads to are the first
// press's.
#include "../../scenario/ScenarioSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

namespace bl::scenario {
namespace {

app::InputLine At(double seconds, std::string action) {
    app::InputLine line;
    line.seconds = seconds;
    line.action = std::move(action);
    return line;
}

// Records of `type` about `object` with `value`, after `since` seconds.
int Count(const SimRun& run, const std::string& type, const std::string& object, const nlohmann::json& value,
          double since = -1.0) {
    int n = 0;
    for (const auto& r : run.records) {
        n += r["t"].get<double>() > since && r.value("type", "") == type && r.value("object", "") == object &&
             r.value("value", nlohmann::json()) == value;
    }
    return n;
}

// The time at which the result overlay offers its buttons, for a level played with or without the bot.
double ResultButtonsAt(int level, const app::BotOptions& bot) {
    static std::map<std::pair<int, bool>, double> known;
    const auto key = std::make_pair(level, bot.perfect);
    if (!known.count(key)) {
        app::SimOptions o = LevelOptions(level);
        o.bot = bot;
        known[key] = RunSim(o).summary()["t"].get<double>();
    }
    return known[key];
}

struct SecondPress {
    const char* name;
    int level;
    app::BotOptions bot;
    const char* first;
    const char* second;
    // What the first press leads to: a level's title or the logbook.
    const char* levelTitle;
    bool logbook;
};

TEST(TransitionPress, ASecondPressDuringTheFadeChangesNothing) {
    const SecondPress cases[] = {
        {"next, then close", 2, {true, 0, 0, {}}, "NextButtonClicked", "CloseButtonClicked", "LEVEL 3", false},
        {"close, then restart", 2, {true, 0, 0, {}}, "CloseButtonClicked", "RestartButtonClicked", nullptr, true},
        {"restart, then next", 2, {true, 0, 0, {}}, "RestartButtonClicked", "NextButtonClicked", "LEVEL 2", false},
        {"restart after a busted level, then close", 3, {}, "RestartButtonClicked", "CloseButtonClicked", "LEVEL 3",
         false},
    };
    for (const SecondPress& c : cases) {
        SCOPED_TRACE(c.name);
        const double buttons = ResultButtonsAt(c.level, c.bot);
        app::SimOptions o = LevelOptions(c.level);
        o.bot = c.bot;
        o.until = {app::UntilKind::Seconds, buttons + 5.0, ""};
        o.input = {At(buttons + 0.1, c.first), At(buttons + 0.4, c.second)};
        const SimRun run = RunSim(o);
        EXPECT_EQ(Count(run, "active", "fadeCanvas", true, buttons), 1);
        EXPECT_EQ(Count(run, "active", "bookCanvas", true, buttons), c.logbook ? 1 : 0);
        if (c.levelTitle != nullptr) {
            EXPECT_EQ(Count(run, "text", "levelText", c.levelTitle, buttons), 1);
            EXPECT_EQ(run.summary()["gameState"], "COUNTDOWN");
        } else {
            EXPECT_EQ(run.summary()["gameState"], "NONE");
        }
    }
}

TEST(TransitionPress, ContinueOnThePauseOverlayDuringARestartDoesNotResumeTheLevelLeft) {
    app::SimOptions o = LevelOptions(5);
    o.until = {app::UntilKind::Seconds, 14.0, ""};
    o.input = {At(9.0, "PauseGame"), At(10.0, "RestartButtonClicked"), At(10.2, "ContinueGame"),
               At(10.3, "PauseGame")};
    const SimRun run = RunSim(o);
    std::vector<std::string> states;
    for (const auto& r : run.Of("state")) {
        states.push_back(r["value"]);
    }
    EXPECT_EQ(states, (std::vector<std::string>{"MENU", "NONE", "COUNTDOWN", "GAME", "PAUSE", "GAMEOVER", "NONE",
                                                "COUNTDOWN"}));
    EXPECT_EQ(run.Of("timescale").back()["value"], 1.0);
}

TEST(TransitionPress, TheMenuTakesOnePress) {
    app::SimOptions o;
    o.trace = true;
    o.until = {app::UntilKind::Seconds, 3.0, ""};
    o.input = {At(0.1, "ContinueGameClicked"), At(0.3, "LogbookClicked"), At(0.6, "StartGameClicked")};
    const SimRun run = RunSim(o);
    EXPECT_EQ(Count(run, "active", "fadeCanvas", true), 1);
    EXPECT_EQ(Count(run, "active", "bookCanvas", true), 0);
    EXPECT_EQ(run.summary()["gameState"], "NONE"); // level 1's opening animation
    EXPECT_EQ(Count(run, "active", "startWineOne", true), 1);
}

} // namespace
} // namespace bl::scenario
