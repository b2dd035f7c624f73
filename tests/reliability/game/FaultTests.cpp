// The game under faults of its surroundings: no sound device or one that goes away, a small display, a
// data folder it cannot write or that is not there, a preferences file broken between launches, a clock
// that jumps. In each the level is played to its end by the bot, every bottle is accounted for, and the
// result is kept.
#include "../LevelDriver.h"

#include "engine/core/Application.h"
#include "engine/core/Time.h"
#include "engine/scene/RectTransform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UIAutomation.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>

namespace bl::reliability {
namespace {

// Levels are counted from 1 here, but keys and unlocked indices from 0: finishing level 2 stores
// 100 under LevelKey(1) and opens index 2, the third level. The unlocked index is compared with
// "at least", since later levels may be open already.
void ExpectFinishedAndStored(const LevelResult& result, int level) {
    EXPECT_EQ(result.state, State::FINISHED);
    EXPECT_EQ(result.badAccountingFrame, -1);
    EXPECT_EQ(GameManager::Instance()->GetScore(GameManager::LevelKey(level - 1)), 100);
    EXPECT_GE(GameManager::Instance()->UnlockedLevelIndex(), level);
}

// Replaces whatever the file held. Binary mode keeps the bytes exactly as given.
void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

TEST(AudioFaults, PlayGoesOnWithoutADeviceAndWhenTheDeviceGoesAway) {
    struct Case {
        const char* name;
        const char* driver;
        bool removeDuringPlay;
    };
    for (const Case c : {Case{"no device", "no-such-driver", false}, Case{"device removed", "dummy", true}}) {
        SCOPED_TRACE(c.name);
        // SDL reads the variable when its audio starts, so it has to be set before the game is
        // built.
        setenv("SDL_AUDIODRIVER", c.driver, 1);
        Folder folder("bl-audio-fault");
        {
            // The inner scope closes the game while the driver variable and the folder are still
            // in place.
            app::GameWiring game(app::GameConfig{folder.path(), false});
            OpenAtLevel(game, 2);
            // No real device is unplugged: at frame 900, 15 s into the run, the event SDL would
            // send is put in its queue, and the game meets it in its normal event handling.
            const LevelResult result = PlayLevel(game, Fixed60, [&](long frame) {
                if (c.removeDuringPlay && frame == 900) {
                    SDL_Event event{};
                    event.type = SDL_AUDIODEVICEREMOVED;
                    event.adevice.type = SDL_AUDIODEVICEREMOVED;
                    event.adevice.which = 2;
                    SDL_PushEvent(&event);
                }
            });
            ExpectFinishedAndStored(result, 2);
        }
        // The environment belongs to the whole process, so the driver must not stay set for later
        // tests.
        unsetenv("SDL_AUDIODRIVER");
    }
}

// No pause is taken during a countdown, so a countdown that ends while the app is in the background must
// not start the level with nobody watching: it pauses in its first frame and waits for the player.
TEST(LifecycleFaults, ACountdownEndingInTheBackgroundPausesTheLevelAtOnce) {
    Folder folder("bl-background-countdown");
    app::GameWiring game(app::GameConfig{folder.path(), true});
    OpenAtLevel(game, 2);
    // Gives the game up to 300 frames, 5 s, to reach the countdown. The assertion below catches
    // the case where it never does.
    for (int frame = 0; frame < 300 && GameManager::Instance()->gameState.value() != State::COUNTDOWN; ++frame) {
        game.engine().Frame(1.0 / 60.0);
    }
    RunFrames(game, 30);
    ASSERT_EQ(GameManager::Instance()->gameState.value(), State::COUNTDOWN);
    // Going to the background must leave the countdown running; the pause is due when it ends.
    game.OnBackground(true);
    EXPECT_EQ(GameManager::Instance()->gameState.value(), State::COUNTDOWN);
    int framesInPlay = 0;
    // Up to 15 s for the countdown to run out. Frames that end in GAME are counted, and one is
    // allowed: the frame in which the level starts and sees that it is in the background.
    for (int frame = 0; frame < 900 && GameManager::Instance()->gameState.value() != State::PAUSE; ++frame) {
        game.engine().Frame(1.0 / 60.0);
        framesInPlay += GameManager::Instance()->gameState.value() == State::GAME ? 1 : 0;
    }
    ASSERT_EQ(GameManager::Instance()->gameState.value(), State::PAUSE);
    EXPECT_LE(framesInPlay, 1);
    const Transform& bar = game.engine().activeScene()->Find("bottlesContainer")->transform();
    // A copy, while bar is a reference that follows the object. After 300 paused frames the two
    // must be exactly equal, as a bar that crept even slightly would mean the level is running
    // unseen.
    const glm::vec3 barAtPause = bar.position();
    RunFrames(game, 300);
    EXPECT_EQ(bar.position(), barAtPause);
    // Coming back must not resume play by itself, so the level is still paused half a second
    // later.
    game.OnBackground(false);
    RunFrames(game, 30);
    EXPECT_EQ(GameManager::Instance()->gameState.value(), State::PAUSE);
    // The same handler that pauses also resumes. The level is then played to its end to show that
    // the pause cost nothing.
    CallHandler(game, "PauseGame");
    ExpectFinishedAndStored(PlayLevel(game, Fixed60), 2);
}

TEST(DisplayFaults, ADisplayNarrowerThan1024PlaysWithTheButtonsOnTheScreen) {
    for (const Resolution size : {Resolution{800, 480}, Resolution{640, 360}, Resolution{1000, 1000}}) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        // Screen and display size are global and are read by the game as it is built, so they are
        // set first. The sizes cover two wide screens and a square one.
        Screen::SetSize(size.width, size.height);
        Screen::SetDisplay(size);
        Folder folder("bl-narrow");
        {
            app::GameWiring game(app::GameConfig{folder.path(), true});
            OpenAtLevel(game, 7);
            // The render-resolution switch cycles through whatever the display offers.
            for (int i = 0; i < 5; ++i) {
                CallHandler(game, "ResolutionChange");
            }
            int offScreen = 0;
            const LevelResult result = PlayLevel(game, Fixed60, [&](long) {
                for (const char* name : {"wineActionButton", "waterActionButton"}) {
                    GameObject* button = FindUIObject(name);
                    // A button that is missing or hidden in this frame cannot be off the screen,
                    // so it is passed over.
                    if (button == nullptr || !button->activeInHierarchy()) {
                        continue;
                    }
                    const nlohmann::json rect = RectSample(static_cast<RectTransform&>(button->transform()))["rect"];
                    const float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
                    // The first two numbers are the low edges and the last two the high ones, with
                    // half a pixel allowed for rounding: on a screen 800 wide, a right edge at
                    // 800.4 passes and 801 does not. The result adds 0 or 1, so a button counts
                    // once per frame however many edges stick out.
                    offScreen += rect[0].get<float>() < -0.5f || rect[1].get<float>() < -0.5f ||
                                 rect[2].get<float>() > w + 0.5f || rect[3].get<float>() > h + 0.5f;
                }
            });
            EXPECT_EQ(offScreen, 0);
            EXPECT_EQ(result.state, State::FINISHED);
            EXPECT_EQ(result.badAccountingFrame, -1);
        }
    }
    // Puts back the global size that other tests start from.
    Screen::SetSize(1920, 1080);
    Screen::SetDisplay({1920, 1080});
}

// The screen itself shrinking to nothing and to 1×1 in the middle of a level, then coming back: the canvases
// refit every frame, so nothing in the scene may become NaN, and the level must go on to its end.
TEST(DisplayFaults, AScreenOf0x0Or1x1InPlayLeavesNoNaNAndTheLevelGoesOnWhenItComesBack) {
    Screen::SetSize(1280, 720);
    Screen::SetDisplay({1280, 720});
    Folder folder("bl-tiny-screen");
    {
        app::GameWiring game(app::GameConfig{folder.path(), true});
        OpenAtLevel(game, 5);
        std::string nonFinite;
        // Each bad size lasts 60 frames, one second: 0x0 from frame 700, 1x1 from 760, and the old
        // size again from 820.
        const LevelResult result = PlayLevel(game, Fixed60, [&](long frame) {
            if (frame == 700) {
                // Makes sure the fault strikes during play and not in a countdown. A fatal
                // assertion leaves only this hook, so PlayLevel would still run on to its end.
                ASSERT_EQ(GameManager::Instance()->gameState.value(), State::GAME);
                Screen::SetSize(0, 0);
            } else if (frame == 760) {
                Screen::SetSize(1, 1);
            } else if (frame == 820) {
                Screen::SetSize(1280, 720);
            }
            // Only the first object found is kept, since one bad transform spreads to its children
            // and later names would hide the source. The hook runs before a frame, so it sees what
            // the previous one left.
            if (nonFinite.empty()) {
                nonFinite = FirstNonFinitePlace(*game.engine().activeScene());
            }
        });
        EXPECT_EQ(nonFinite, "");
        EXPECT_EQ(result.state, State::FINISHED);
        EXPECT_EQ(result.badAccountingFrame, -1);
        // Not being NaN is not enough: the root canvases must have returned to the full size.
        // Nested ones are skipped, as their size follows from their parents.
        for (Canvas* canvas : Canvas::enabledCanvases()) {
            if (canvas->isRootCanvas()) {
                EXPECT_EQ(canvas->rectTransform()->rect().size, glm::vec2(1280.0f, 720.0f))
                    << canvas->gameObject().name();
            }
        }
    }
    Screen::SetSize(1920, 1080);
    Screen::SetDisplay({1920, 1080});
}

TEST(DataFolderFaults, AFolderThatCannotBeWrittenOrIsMissingLosesNothingInPlay) {
    enum class Kind { ReadOnly, Missing, FileInTheWay };
    struct Case {
        const char* name;
        Kind kind;
    };
    for (const Case c : {Case{"read-only", Kind::ReadOnly}, Case{"missing", Kind::Missing},
                         Case{"a file where the folder should be", Kind::FileInTheWay}}) {
        SCOPED_TRACE(c.name);
        Folder folder("bl-data-fault");
        std::filesystem::path data = folder.path() / "data";
        std::string before;
        if (c.kind == Kind::ReadOnly) {
            // A first launch leaves a good file; then the folder becomes read-only.
            {
                app::GameWiring game(app::GameConfig{data, true});
                // The folder has to exist before the save, since this launch must leave a file
                // behind.
                std::filesystem::create_directories(data);
                game.Start(false);
                PlayerPrefs::Default().Save();
            }
            std::ifstream in(data / "prefs.bin", std::ios::binary);
            // The file's bytes are kept to compare with after the faulty run.
            before.assign(std::istreambuf_iterator<char>(in), {});
            // Without write permission on the folder, files in it can be read but none can be
            // created, renamed or removed.
            std::filesystem::permissions(data, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        } else if (c.kind == Kind::FileInTheWay) {
            // The data path then leads through a plain file, so the folder cannot even be created.
            WriteFile(folder.path() / "data", "not a folder");
            data = folder.path() / "data" / "inner";
        } else {
            data = folder.path() / "not" / "there";
        }
        {
            app::GameWiring game(app::GameConfig{data, true});
            OpenAtLevel(game, 2);
            // Score and unlocked level are read from the running game, so they must be right
            // whether or not anything reached the disk.
            ExpectFinishedAndStored(PlayLevel(game, Fixed60), 2);
            // The game goes on: the next level starts from the result overlay.
            CallHandler(game, "NextButtonClicked");
            RunFrames(game, 100);
            // Index 2 is the third level, the one that finishing level 2 opened.
            EXPECT_EQ(GameManager::Instance()->CurrentLevelIndex(), 2);
            // 700 frames are too few to ask for a finished level, so only the bottles and a valid
            // state are checked.
            const LevelResult next = PlayLevel(game, Fixed60, {}, 700);
            EXPECT_NE(next.state, State::NONE);
            EXPECT_EQ(next.badAccountingFrame, -1);
        }
        // Root is not held back by permissions and may have rewritten the file, so the comparison
        // is made for other users only.
        if (c.kind == Kind::ReadOnly && ::geteuid() != 0) {
            // What the folder held is still there, whole.
            std::ifstream in(data / "prefs.bin", std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before);
        }
    }
}

TEST(DataFolderFaults, APreferencesFileBrokenBetweenLaunchesFallsBackToTheBackup) {
    struct Case {
        const char* name;
        bool breakBackupToo;
    };
    for (const Case c : {Case{"file broken", false}, Case{"file and backup broken", true}}) {
        SCOPED_TRACE(c.name);
        Folder folder("bl-corrupt-prefs");
        {
            app::GameWiring game(app::GameConfig{folder.path(), true});
            OpenAtLevel(game, 2);
            ExpectFinishedAndStored(PlayLevel(game, Fixed60), 2);
            CallHandler(game, "NextButtonClicked");
            RunFrames(game, 60);
            // The game saves when it closes.
            PlayerPrefs::Default().Save();
        }
        // Written after the first game has closed and before the second opens, so no save can
        // cover it. These 300 bytes replace the whole file.
        WriteFile(folder.path() / "prefs.bin", std::string(300, '\x5a'));
        if (c.breakBackupToo) {
            // Readable text that claims a high level. The index of 0 expected below shows that
            // being readable is not enough for the backup to be accepted.
            WriteFile(folder.path() / "prefs.bin.bak", "{\"UnlockedLevelIndex\": 15}");
        }
        {
            app::GameWiring game(app::GameConfig{folder.path(), true});
            game.Start(false);
            GameManager& gm = *GameManager::Instance();
            if (c.breakBackupToo) {
                // Nothing verifies: a fresh start, and a forged file is not believed.
                EXPECT_EQ(gm.UnlockedLevelIndex(), 0);
                // A score of -1 means that none is stored for the level.
                EXPECT_EQ(gm.GetScore("Level_2"), -1);
            } else {
                // The backup has to carry the result of level 2, score 100 and index 2, so
                // breaking the main file costs the player nothing earned there.
                EXPECT_EQ(gm.GetScore("Level_2"), 100);
                EXPECT_EQ(gm.UnlockedLevelIndex(), 2);
            }
            // The game plays on from there.
            CallHandler(game, "ContinueGameClicked");
            EXPECT_EQ(PlayLevel(game, Fixed60, {}, 400).badAccountingFrame, -1);
        }
        // The broken file was moved aside, not deleted.
        int asides = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            // rfind with position 0 tests whether the name starts with this prefix; the comparison
            // adds 1 for a match.
            asides += entry.path().filename().string().rfind("prefs.bin.corrupt-", 0) == 0;
        }
        // At least one rather than exactly one, so the check holds for both cases.
        EXPECT_GE(asides, 1);
    }
}

TEST(ClockFaults, AJumpingClockOrOneLongFrameNeitherLosesABottleNorStopsTheGame) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        double frame;
    };
    // Two steps that are far too long, one negative, and two that are not usable numbers. Each
    // goes straight into the engine as the length of a frame.
    for (const Case c : {Case{"one frame of 10 s", 10.0}, Case{"clock jumps an hour ahead", 3600.0},
                         Case{"clock jumps backwards", -5.0}, Case{"not a number", nan}, Case{"infinite", inf}}) {
        SCOPED_TRACE(c.name);
        Folder folder("bl-clock");
        app::GameWiring game(app::GameConfig{folder.path(), true});
        OpenAtLevel(game, 4);
        double before = 0.0;
        float faultDelta = -1.0f;
        // Frames 399, 799 and so on get the bad value and the others 1/60 s, so the fault recurs
        // for as long as the level lasts.
        const auto dt = [&](long frame) { return frame % 400 == 399 ? c.frame : 1.0 / 60.0; };
        const LevelResult result = PlayLevel(game, dt, [&](long frame) {
            // The hook runs before a frame, so at frame 400 the clock still shows what frame 399
            // made of the bad value.
            if (frame % 400 == 0 && frame > 0) {
                faultDelta = Time::unscaledDeltaTime();
                // The time must advance by exactly the delta it reports. With the two limits
                // below, an hour is cut to the maximum and -5 may not turn time back. NaN fails
                // both comparisons, so it cannot slip through.
                EXPECT_NEAR(Time::unscaledTime() - before, static_cast<double>(faultDelta), 1e-9);
                EXPECT_LE(faultDelta, Time::maximumDeltaTime);
                EXPECT_GE(faultDelta, 0.0f);
            }
            before = Time::unscaledTime();
        });
        // The value starts at -1, so this also proves that the level lasted long enough for at
        // least one fault to be checked.
        EXPECT_GE(faultDelta, 0.0f);
        // The bot cannot act inside a long frame and may lose the level. That is accepted, as long
        // as the level ends and the bottles add up.
        EXPECT_TRUE(result.state == State::FINISHED || result.state == State::GAMEOVER);
        EXPECT_EQ(result.badAccountingFrame, -1);
        // A single NaN or infinite step added to the clock would stay in it for good, so checking
        // it once at the end is enough.
        EXPECT_TRUE(std::isfinite(Time::time()));
    }
}

} // namespace
} // namespace bl::reliability
