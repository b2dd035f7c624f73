// Whole levels played headless through the command-line runner, asserting on its records.
#include "ScenarioSupport.h"
#include "engine/scene/Engine.h"
#include "game/GameManager.h"

#include <cmath>
#include <fstream>
#include <unistd.h>

namespace bl::scenario {
namespace {

using game::GameManager;
constexpr double kFrame = 1.0 / 60.0;

app::SimOptions Perfect(int level) {
    app::SimOptions o = LevelOptions(level);
    o.bot.perfect = true;
    return o;
}

TEST(LevelPlay, APerfectFirstLevelIsStoredAndUnlocksTheSecond) {
    const SimRun run = RunSim(Perfect(1));
    const auto& s = run.summary();
    EXPECT_EQ(s["outcome"], "finished");
    EXPECT_EQ(s["percent"], 100);
    EXPECT_EQ(s["rank"], "-CAPTAIN VOLM-");
    EXPECT_EQ(s["score"], 50);
    EXPECT_EQ(s["best"], 100);
    EXPECT_EQ(s["unlockedLevelIndex"], 1);
    EXPECT_FALSE(run.Of("prefs", "key", "Level_1").empty());
    EXPECT_FALSE(run.Of("text", "value", "-CAPTAIN VOLM-").empty());
    EXPECT_FALSE(run.Of("service", "arg", "Tipsy").empty());
    const auto scores = run.Of("service", "op", "submitScore");
    ASSERT_EQ(scores.size(), 1u);
    EXPECT_EQ(scores[0]["arg"]["score"], 0);
}

TEST(LevelPlay, EachOutcomeAtItsEdge) {
    struct Case {
        const char* name;
        int level;
        app::BotOptions bot;
        const char* outcome;
        int missed, water;
    };
    const Case cases[] = {
        // Level 2 has 50 bottles, 35 of them wine; 25 may pass.
        {"exactly the pass limit passed", 2, {true, 25, 0, {}}, "finished", 25, 0},
        {"one more than the limit", 2, {true, 26, 0, {}}, "failed", 26, 0},
        {"the third water", 2, {true, 0, 3, {}}, "busted", 3, 3},
        // Level 11 ends with a water: passing it as the third water busts the level instead of finishing it.
        {"the third water is the last bottle", 11, {true, 0, 0, {6, 16, 331}}, "busted", 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app::SimOptions o = LevelOptions(c.level);
        o.bot = c.bot;
        const SimRun run = RunSim(o);
        const auto& s = run.summary();
        EXPECT_EQ(s["outcome"], c.outcome);
        EXPECT_EQ(s["missedDrinks"], c.missed);
        EXPECT_EQ(s["waterDrank"], c.water);
        EXPECT_EQ(s["score"].get<int>() + s["missedDrinks"].get<int>() <= s["drinksCount"].get<int>(), true);
        if (std::string(c.outcome) != "finished") {
            EXPECT_EQ(s["best"], -1);
            EXPECT_EQ(s["unlockedLevelIndex"], c.level - 1);
        }
    }
}

TEST(LevelPlay, PlayBeginsSevenSecondsAfterTheLayoutAndElevenAndAQuarterForTheFirstLevel) {
    for (auto [level, delay] : {std::pair{1, 11.25}, std::pair{2, 7.0}, std::pair{16, 7.0}}) {
        SCOPED_TRACE(level);
        app::SimOptions o = LevelOptions(level);
        o.until.kind = app::UntilKind::Seconds;
        o.until.seconds = 14.0;
        const SimRun run = RunSim(o);
        const double countdown = run.FirstTime("state", "value", "COUNTDOWN");
        const double game = run.FirstTime("state", "value", "GAME");
        ASSERT_GT(game, 0.0);
        // The level is laid out at the end of the 1.5 s screen transition started in the first frame.
        const double layout = kFrame + 1.5;
        EXPECT_NEAR(game - layout, delay, kFrame + 1e-6);
        EXPECT_NEAR(game - countdown, 7.0, kFrame + 1e-6);
    }
}

// Runs level 2 with an input script and returns the game state at `seconds`.
template <typename Check>
void AtTime(const std::string& script, double seconds, Check check) {
    // ctest runs this binary's tests side by side, each in its own process: a file of its own for each.
    const auto path =
        std::filesystem::temp_directory_path() / ("bl-scenario-input-" + std::to_string(getpid()) + ".txt");
    std::ofstream(path) << script;
    app::SimOptions o = LevelOptions(2);
    std::string problem = app::ReadInputFile(path.string(), o.input);
    std::filesystem::remove(path);
    ASSERT_TRUE(problem.empty()) << problem;
    o.until.kind = app::UntilKind::None;
    std::ostringstream out;
    app::SimRunner runner(o, out);
    runner.RunTo(seconds, [&] {
        check(*GameManager::Instance());
        return 0;
    });
}

TEST(LevelPlay, MissesAndBlocksFollowTheTable) {
    // Level 2's play begins at 8.5167 s and its first bottle reaches the captain 2.3 s later, so
    // presses before 10.8 s find nothing.
    struct Row {
        const char* name;
        const char* script;
        double at;
        int missedCount;
        bool window, blocked;
    };
    const Row rows[] = {
        {"calm", "", 9.0, 0, false, false},
        {"first miss", "8.7 key right\n", 9.0, 1, true, false},
        {"an isolated miss is forgotten after a second", "8.7 key right\n", 9.8, 0, false, false},
        {"two misses within a second block", "8.7 key right\n9.2 key left\n", 9.3, 0, true, true},
        {"blocked with the window closed", "8.7 key right\n9.2 key left\n", 9.9, -1, false, true},
        {"presses while blocked are ignored", "8.7 key right\n9.2 key left\n10.0 key right\n", 10.1, -1,
         false, true},
        {"after the block the count is -1", "8.7 key right\n9.2 key left\n", 12.3, -1, false, false},
        {"the first miss after a block brings it to 0", "8.7 key right\n9.2 key left\n12.3 key right\n", 12.4,
         0, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        AtTime(r.script, r.at, [&](const GameManager& gm) {
            EXPECT_EQ(gm.MissedCount(), r.missedCount);
            EXPECT_EQ(gm.OneMissed(), r.window);
            EXPECT_EQ(gm.Blocked(), r.blocked);
        });
    }
}

TEST(LevelPlay, AMissDuringTheCountdownCountsWhenPlayBegins) {
    AtTime("3.0 key right\n", 8.0, [](const GameManager& gm) {
        EXPECT_TRUE(gm.Missed());
        EXPECT_EQ(gm.MissedCount(), 0);
    });
    AtTime("3.0 key right\n", 8.6, [](const GameManager& gm) {
        EXPECT_FALSE(gm.Missed());
        EXPECT_EQ(gm.MissedCount(), 1);
        EXPECT_TRUE(gm.OneMissed());
    });
}

TEST(LevelPlay, PauseFreezesTheBottlesAndTheCountdown) {
    // Paused in play at 9 s for 3 s: everything stands still, then carries on.
    double z9 = 0, z12 = 0;
    AtTime("9.0 PauseGame\n", 9.5, [&](const GameManager& gm) {
        EXPECT_EQ(gm.gameState.value(), GameManager::GameState::PAUSE);
        z9 = Engine::Current().activeScene()->Find("bottlesContainer")->transform().position().z;
    });
    AtTime("9.0 PauseGame\n", 12.0, [&](const GameManager&) {
        z12 = Engine::Current().activeScene()->Find("bottlesContainer")->transform().position().z;
    });
    EXPECT_FLOAT_EQ(z9, z12);
    // Pausing during the countdown does nothing.
    AtTime("4.0 PauseGame\n", 4.5,
           [](const GameManager& gm) { EXPECT_EQ(gm.gameState.value(), GameManager::GameState::COUNTDOWN); });
}

} // namespace
} // namespace bl::scenario
