// A long session as a player who never stops: level after level with the bot, restarts after a failure,
// the end screen, the logbook and the menu, pauses. Nothing accumulates: the scene holds no more objects
// and the tween engine no more sequences each time the session comes back to the menu (besides the
// last level's bottles, kept until the next layout, and the one turning shine of the last result). Run under the
// sanitizer build, LeakSanitizer checks the whole session at exit.
//
// BL_LONG_SESSION_MINUTES sets the simulated length (default 10). The resident memory after the first and
// the last simulated minute, and the heap in use at 1, 10, 30 and 60 minutes, are printed for
// docs/RELIABILITY.md.
#include "../LevelDriver.h"

#include "engine/audio/AudioSystem.h"
#include "engine/audio/NullAudioBackend.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/tween/TweenEngine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <malloc.h>
#include <random>
#include <string>

namespace bl::reliability {
namespace {

// A line of /proc/self/status in kilobytes ("VmHWM", "VmRSS"), or −1.
long StatusKb(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) {
            return std::atol(line.c_str() + field.size() + 1);
        }
    }
    return -1;
}

long SubtreeSize(const GameObject* object) {
    long n = 1;
    for (const Transform* child : object->transform().children()) {
        n += SubtreeSize(&child->gameObject());
    }
    return n;
}

bool Shown(app::GameWiring& game, const char* name) {
    GameObject* object = game.engine().activeScene()->Find(name);
    return object != nullptr && object->activeInHierarchy();
}

TEST(LongSession, LevelAfterLevelNothingAccumulates) {
    const char* env = std::getenv("BL_LONG_SESSION_MINUTES");
    const double minutes = env != nullptr && std::atof(env) > 0.0 ? std::atof(env) : 10.0;
    const double dt = 1.0 / 30.0;
    Log::SetEchoToStderr(false);
    Folder folder("bl-long-session");
    app::GameWiring game(app::GameConfig{folder.path(), true});
    game.Start(false);
    app::SimBot bot({true, 0, 1, {}}, [&game](const std::string& action) { CallHandler(game, action); });
    std::mt19937 rng(11);

    long menuObjects = -1;
    int menuSequences = -1;
    int menuVisits = 0;
    int levelsPlayed = 0;
    long rssAfterFirstMinute = -1;
    long peakAfterFirstMinute = -1;
    // Resident memory against the heap actually in use, at 1, 10, 30 and 60 minutes: growth of the heap
    // in use is a leak or a container that keeps growing; resident memory that grows while it stays flat
    // is the allocator's fragmentation.
    const long checkpoints[] = {1, 10, 30, 60};
    const long frames = static_cast<long>(minutes * 60.0 / dt);
    double nextAction = 0.0;
    for (long frame = 0; frame < frames; ++frame) {
        const double t = static_cast<double>(frame) * dt;
        const State state = GameManager::Instance()->gameState.value();
        if (t >= nextAction && !Shown(game, "fadeCanvas")) {
            nextAction = t + 0.5;
            if (state == State::MENU && frame > 10) {
                // The last level's bottles stay until the next layout; everything else must come back.
                const long objects = static_cast<long>(game.engine().activeScene()->objects().size()) -
                                     SubtreeSize(game.engine().activeScene()->Find("bottlesContainer")) + 1;
                const int sequences = TweenEngine::Current()->ActiveSequenceCount();
                if (menuObjects < 0) {
                    menuObjects = objects;
                    menuSequences = sequences;
                }
                EXPECT_EQ(objects, menuObjects) << "at " << t << " s, visit " << menuVisits;
                // The shine behind the last finished result turns on, hidden, until the next result
                // replaces it: one sequence at most, never more.
                EXPECT_LE(sequences, menuSequences + 1) << "at " << t << " s, visit " << menuVisits;
                ++menuVisits;
                CallHandler(game, "ContinueGameClicked");
            } else if (Shown(game, "successButtons")) {
                ++levelsPlayed;
                // Mostly on to the next level; now and then back to the menu through the logbook.
                CallHandler(game, rng() % 3 == 0 ? "CloseButtonClicked" : "NextButtonClicked");
            } else if (Shown(game, "failedButtons")) {
                ++levelsPlayed;
                CallHandler(game, "RestartButtonClicked");
            } else if (Shown(game, "endCanvas")) {
                CallHandler(game, "EndCloseButtonClicked");
            } else if (Shown(game, "bookCanvas")) {
                CallHandler(game, rng() % 3 != 0 ? "BookCloseButtonClicked" : "BookPlayOrRestartButtonClicked",
                            static_cast<int>(rng() % 16));
            } else if (state == State::GAME && rng() % 40 == 0) {
                CallHandler(game, "PauseGame");
            } else if (state == State::PAUSE) {
                CallHandler(game, "ContinueGame");
            }
        }
        bot.Step();
        game.engine().Frame(dt);
        // The headless sound output writes down every sound for tests to read; a real output keeps
        // nothing. Its record would grow by some 150 bytes a sound, so it is emptied to measure the game.
        if (auto* recorder = dynamic_cast<NullAudioBackend*>(&AudioSystem::Current()->backend())) {
            recorder->ClearPlays();
        }
        if (frame == static_cast<long>(60.0 / dt)) {
            rssAfterFirstMinute = StatusKb("VmRSS");
            peakAfterFirstMinute = StatusKb("VmHWM");
        }
        for (const long minute : checkpoints) {
            if (frame + 1 == static_cast<long>(static_cast<double>(minute) * 60.0 / dt)) {
                const struct mallinfo2 heap = mallinfo2();
                std::printf("at %ld min: resident %ld kB, heap in use %zu kB of %zu kB taken from the system, "
                            "%zu scene objects, %d tweens, %d sequences\n",
                            minute, StatusKb("VmRSS"), heap.uordblks / 1024, (heap.arena + heap.hblkhd) / 1024,
                            game.engine().activeScene()->objects().size(), TweenEngine::Current()->ActiveTweenCount(),
                            TweenEngine::Current()->ActiveSequenceCount());
            }
        }
    }
    EXPECT_GT(menuVisits, 1);
    EXPECT_GT(levelsPlayed, 5);
    std::printf("long session: %.0f simulated minutes, %d levels played, %d visits to the menu\n", minutes,
                levelsPlayed, menuVisits);
    std::printf("resident memory: after 1 minute %ld kB (peak %ld kB), after %.0f minutes %ld kB (peak %ld kB)\n",
                rssAfterFirstMinute, peakAfterFirstMinute, minutes, StatusKb("VmRSS"), StatusKb("VmHWM"));
}

} // namespace
} // namespace bl::reliability
