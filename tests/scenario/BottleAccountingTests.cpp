// Every bottle of a level ends in exactly one counter, whatever the frame times.
#include "app/GameWiring.h"
#include "app/SimBot.h"
#include "engine/core/Random.h"
#include "engine/core/Trace.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "game/GameManager.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <unistd.h>

namespace bl::scenario {
namespace {

using game::GameManager;

// Plays `level` (1..16) with the bot at frame times drawn from [1/240 s, 1/3 s], checking after every
// frame that each bottle is on the bar, drunk or smashed, or passed — never two of these, never none.
void PlayWithRandomFrames(int level, app::BotOptions bot, uint32_t seed) {
    // The process id and the seed keep this folder apart from those of the other calls below and
    // of test processes running at the same time.
    const auto dataDir = std::filesystem::temp_directory_path() /
                         ("bl-accounting-" + std::to_string(getpid()) + "-" + std::to_string(seed));
    std::filesystem::remove_all(dataDir);
    std::filesystem::create_directories(dataDir);
    {
        app::GameWiring game(app::GameConfig{dataDir, true});
        // The stored index counts from 0, so level 16 is written as 15. It has to be in the store
        // before the start and the continue click below.
        PlayerPrefs::Default().SetInt("UnlockedLevelIndex", level - 1);
        game.Start(false);
        Random::InitState(seed);
        app::SimBot player(bot, [&](const std::string& action) {
            game.engine().activeScene()->FindHandler(action)->operator()(std::nullopt);
        });
        game.engine().activeScene()->FindHandler("ContinueGameClicked")->operator()(std::nullopt);
        // The frame times have their own generator, so drawing them takes nothing from the game's
        // random sequence, and the same seed repeats a failing run.
        std::mt19937 frames(seed);
        std::uniform_real_distribution<double> dt(1.0 / 240.0, 1.0 / 3.0);
        Transform* container = &game.engine().activeScene()->Find("bottlesContainer")->transform();
        for (int frame = 0; frame < 20000; ++frame) {
            player.Step();
            game.engine().Frame(dt(frames));
            const GameManager& gm = *GameManager::Instance();
            // Until the level has its bottles there is no total to compare with.
            if (gm.DrinksCount() == 0) {
                continue;
            }
            int onBar = 0;
            for (int i = 0; i < container->childCount(); ++i) {
                onBar += container->GetChild(i)->gameObject().activeSelf() ? 1 : 0;
            }
            // With 10 bottles, 3 active on the bar, 5 scored and 2 missed add up. A bottle counted
            // twice makes the sum too high, a lost one too low.
            ASSERT_EQ(onBar + gm.Score() + gm.MissedDrinks(), gm.DrinksCount()) << "frame " << frame;
            if (gm.gameState == GameManager::GameState::FINISHED ||
                gm.gameState == GameManager::GameState::GAMEOVER) {
                break;
            }
        }
        // Tells a level that ended from one that ran out of frames; even at 1/240 s each, 20000
        // frames are over 83 s.
        const GameManager& gm = *GameManager::Instance();
        EXPECT_TRUE(gm.gameState == GameManager::GameState::FINISHED ||
                    gm.gameState == GameManager::GameState::GAMEOVER);
    }
    // The block above has closed, so the game is destroyed before its folder goes.
    std::filesystem::remove_all(dataDir);
}

TEST(BottleAccounting, EveryBottleEndsInExactlyOneCounterUnderRandomFrameTimes) {
    PlayWithRandomFrames(16, {true, 0, 0, {}}, 1);
    PlayWithRandomFrames(4, {true, 5, 1, {}}, 2);
    PlayWithRandomFrames(15, {true, 0, 2, {}}, 3);
}

} // namespace
} // namespace bl::scenario
