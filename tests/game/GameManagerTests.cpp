/*
 * Tests the saved progress of the game: level indexes, best scores, first-start defaults and the
 * static events. The manager is reached through a static instance and reads the default
 * PlayerPrefs, so the fixture installs its own store before it builds the engine. Tests that need
 * stored values write them before the first call of gm(), as loading happens there.
 */
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/scene/Engine.h"
#include "game/GameManager.h"

#include <gtest/gtest.h>
#include <memory>

namespace bl::game {
namespace {

using State = GameManager::GameState;

// A fresh engine and an in-memory store per test; the store may be seeded before the first access.
class GameManagerTest : public ::testing::Test {
protected:
    GameManagerTest() {
        Time::Reset();
        PlayerPrefs::SetDefault(&prefs);
        engine = std::make_unique<Engine>();
        engine->RegisterScene("Game", [](Scene&) {});
        engine->LoadSceneNow("Game");
    }
    ~GameManagerTest() override {
        // The engine goes first, while the store is still installed and alive.
        engine.reset();
        PlayerPrefs::SetDefault(nullptr);
    }
    GameManager& gm() { return *GameManager::Instance(); }

    PlayerPrefs prefs;
    std::unique_ptr<Engine> engine;
};

TEST_F(GameManagerTest, FirstStartWritesDefaultsAndLeavesCurrentLevelMissing) {
    EXPECT_EQ(gm().gameState.value(), State::NONE);
    // The fallback is the opposite of the expected value, so this passes only if the default was
    // really written.
    EXPECT_TRUE(prefs.GetBool("Music", false));
    EXPECT_TRUE(prefs.GetBool("Audio", false));
    EXPECT_TRUE(prefs.HasKey("UnlockedLevelIndex"));
    EXPECT_EQ(prefs.GetInt("UnlockedLevelIndex", -1), 0);
    EXPECT_FALSE(prefs.HasKey("CurrentLevelIndex"));
    EXPECT_EQ(gm().UnlockedLevelIndex(), 0);
    // The getter gives 0 although no entry exists.
    EXPECT_EQ(gm().CurrentLevelIndex(), 0);
    EXPECT_EQ(gm().OneMissedTime(), 1.0f);
    EXPECT_EQ(gm().BlockedTime(), 3.0f);
}

TEST_F(GameManagerTest, StoredIndexesAreLoadedAndOutOfRangeOnesBroughtIntoRange) {
    prefs.SetInt("UnlockedLevelIndex", 99);
    prefs.SetInt("CurrentLevelIndex", -4);
    // The capture has to be in place before the first gm(), which loads the indexes and logs about
    // both.
    LogCapture log;
    EXPECT_EQ(gm().UnlockedLevelIndex(), 15);
    EXPECT_EQ(gm().CurrentLevelIndex(), 0);
    // The corrected value is also written back: 99 becomes 15 in the store.
    EXPECT_EQ(prefs.GetInt("UnlockedLevelIndex", 0), 15);
    EXPECT_EQ(log.Count("outside 0..15"), 2);
}

TEST_F(GameManagerTest, UnlockedIndexOnlyGrowsAndNeverPasses15) {
    prefs.SetInt("UnlockedLevelIndex", 5);
    EXPECT_EQ(gm().CurrentLevelIndex(), 0); // Unlocked without a current index gives 0.
    struct Case {
        int request, expected;
    };
    // A request above 15 is ignored, not cut to 15: 16 leaves 6 as it was, whereas a stored 99 is
    // cut to 15 on load.
    for (const Case c : {Case{3, 5}, Case{5, 5}, Case{6, 6}, Case{16, 6}, Case{15, 15}, Case{16, 15}}) {
        gm().SetUnlockedLevelIndex(c.request);
        EXPECT_EQ(gm().UnlockedLevelIndex(), c.expected) << c.request;
        EXPECT_EQ(prefs.GetInt("UnlockedLevelIndex", -1), c.expected) << c.request;
    }
}

TEST_F(GameManagerTest, CurrentIndexAboveTheUnlockedOneIsIgnored) {
    prefs.SetInt("UnlockedLevelIndex", 3);
    gm().SetCurrentLevelIndex(4);
    EXPECT_EQ(gm().CurrentLevelIndex(), 0);
    EXPECT_FALSE(prefs.HasKey("CurrentLevelIndex"));
    // The unlocked level itself is allowed; the limit is inclusive.
    gm().SetCurrentLevelIndex(3);
    EXPECT_EQ(gm().CurrentLevelIndex(), 3);
    EXPECT_EQ(prefs.GetInt("CurrentLevelIndex", -1), 3);
}

TEST_F(GameManagerTest, BestScoreRules) {
    struct Case {
        int score, stored;
    };
    // First results below 50 are not written; later ones only when strictly better.
    const Case steps[] = {{49, -1}, {50, 50}, {50, 50}, {51, 51}, {40, 51}, {100, 100}};
    for (const Case& c : steps) {
        gm().SetScore("Level_3", c.score);
        EXPECT_EQ(gm().GetScore("Level_3"), c.stored) << c.score;
    }
    EXPECT_EQ(gm().GetScore("Level_7"), -1);
    // Indexes count from 0 and keys from 1.
    EXPECT_EQ(GameManager::LevelKey(0), "Level_1");
    EXPECT_EQ(GameManager::LevelKey(15), "Level_16");
}

TEST_F(GameManagerTest, EventsCallInOrderAndRaisingWithoutSubscribersDoesNothing) {
    GameManager::Raise(GameManager::onScore, "onScore");
    std::vector<int> calls;
    const auto a = GameManager::onMiss.Add([&] { calls.push_back(1); });
    const auto b = GameManager::onMiss.Add([&] { calls.push_back(2); });
    GameManager::Raise(GameManager::onMiss, "onMiss");
    // The event is static and its callbacks refer to the local vector, so they must be gone before
    // the test returns.
    GameManager::onMiss.Remove(a);
    GameManager::onMiss.Remove(b);
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
}

} // namespace
} // namespace bl::game
