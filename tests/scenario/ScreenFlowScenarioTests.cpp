// The game scene's screens played headless: what each button that changes the screen sets at its press,
// behind the full black of its transition and when the transition ends; and the interruption slot kept
// over the buttons that leave a level. The logbook's own buttons are in LogbookScenarioTests.cpp, the
// rating prompt in RatingScenarioTests.cpp.
#include "ScreensDriver.h"
#include "engine/audio/AudioSource.h"
#include "engine/ui/Image.h"
#include "game/GameController.h"
#include "game/GameManager.h"

#include <optional>
#include <utility>

namespace bl::scenario {
namespace {

using game::GameManager;
using State = GameManager::GameState;
constexpr double kFrame = ScreensDriver::kFrame;
// Frames of one screen transition (1.5 s) and one more.
constexpr int kTransitionFrames = 91;

GameManager& GM() {
    return *GameManager::Instance();
}

const game::GameController& Controller(const ScreensDriver& d) {
    return *d.Object("gameController").GetComponent<game::GameController>();
}

float FadeAlpha(const ScreensDriver& d) {
    return d.Object("fadeImage").GetComponent<Image>()->color().a;
}

AudioSource& MenuMusic(const ScreensDriver& d) {
    return *d.Object("menuTrackAudio").GetComponent<AudioSource>();
}

void Press(const std::string& button) {
    const PlayerPress press = PressButtonAsPlayer(button);
    ASSERT_TRUE(press.acted) << button << ": " << press.message;
}

void Transition(ScreensDriver& d) {
    d.RunSeconds(1.5 + kFrame);
}

bool RunUntilState(ScreensDriver& d, State state) {
    return d.RunUntil([state] { return GM().gameState == state; });
}

// Every bottle of the level counted as drunk: the rules finish it in the next frame.
void FinishNow(ScreensDriver& d) {
    GM().SetScore(GM().DrinksCount());
    ASSERT_TRUE(d.RunUntil([&] { return d.Active("successButtons"); }));
}

// One bottle more passed than the level allows: the rules fail it in the next frame.
void FailNow(ScreensDriver& d) {
    GM().SetMissedDrinks(GM().DrinksToComplete() + 1);
    ASSERT_TRUE(d.RunUntil([&] { return d.Active("failedButtons"); }));
}

// Records after the first `since`, with their times relative to `origin`.
std::vector<Record> Since(const ScreensDriver& d, size_t since, double origin, const std::string& type) {
    std::vector<Record> out;
    for (size_t i = since; i < d.records.size(); ++i) {
        if (d.records[i].type == type) {
            out.push_back(d.records[i]);
            out.back().t -= origin;
        }
    }
    return out;
}

std::string ShownCanvases(const ScreensDriver& d) {
    std::string shown;
    for (const char* canvas : {"menuCanvas", "gameCanvas", "gamePauseCanvas", "gameOverCanvas", "endCanvas",
                               "bookCanvas", "fadeCanvas"}) {
        if (d.ActiveSelf(canvas)) {
            shown += shown.empty() ? canvas : std::string(" ") + canvas;
        }
    }
    return shown;
}

enum class From { Menu, Pause, Finished, Failed, EndScreen, Logbook };
enum class Screen { Game, Logbook, End, Menu };

// Brings a fresh game to the screen a row starts from: the menu, the logbook, or the unlocked level paused,
// ended or followed by the end screen.
void Reach(ScreensDriver& d, From from) {
    if (from == From::Menu) {
        return;
    }
    if (from == From::Logbook) {
        Press("logbookButton");
        Transition(d);
        return;
    }
    d.Call("ContinueGameClicked");
    ASSERT_TRUE(RunUntilState(d, State::GAME));
    switch (from) {
    case From::Pause:
        // Some choreographies slide an action button over the pause button; the press itself is tested below.
        d.Call("PauseGame");
        break;
    case From::Finished:
        FinishNow(d);
        break;
    case From::Failed:
        FailNow(d);
        break;
    case From::EndScreen:
        FinishNow(d);
        Press("nextButton");
        Transition(d);
        ASSERT_TRUE(d.ActiveSelf("endCanvas"));
        break;
    case From::Menu:
    case From::Logbook:
        break;
    }
}

TEST(ScreenFlow, EachButtonSetsItsStatesAtPressAndSwitchAndEndsOnItsScreen) {
    struct StateAt {
        const char* state;
        double seconds;
    };
    struct Row {
        const char* name;
        int unlocked, current;
        From from;
        const char* button;
        State atPress;
        // Every state written from the press to the end of the transition, with its time after the press.
        std::vector<StateAt> states;
        // The current level index stored at the switch; none: nothing stored.
        std::optional<int> stored;
        Screen screen;
        // The current level index afterwards (the level started, or the logbook's level).
        int level;
        int paper;
    };
    const Row rows[] = {
        {"start plays level 1 whatever level was chosen",
         5,
         3,
         From::Menu,
         "startButton",
         State::MENU,
         {{"NONE", 0.5}},
         0,
         Screen::Game,
         0,
         0},
        {"continue plays the highest unlocked level",
         5,
         2,
         From::Menu,
         "continueButton",
         State::MENU,
         {{"NONE", 0.5}, {"COUNTDOWN", 1.5}},
         5,
         Screen::Game,
         5,
         0},
        {"continue with every level unlocked plays level 16",
         15,
         0,
         From::Menu,
         "continueButton",
         State::MENU,
         {{"NONE", 0.5}, {"COUNTDOWN", 1.5}},
         15,
         Screen::Game,
         15,
         0},
        {"the menu's logbook opens at the current level",
         5,
         3,
         From::Menu,
         "logbookButton",
         State::MENU,
         {{"NONE", 0.5}},
         3,
         Screen::Logbook,
         3,
         2},
        {"restart on the pause overlay",
         2,
         0,
         From::Pause,
         "pauseRestartButton",
         State::GAMEOVER,
         {{"GAMEOVER", 0.0}, {"NONE", 0.5}, {"COUNTDOWN", 1.5}},
         2,
         Screen::Game,
         2,
         0},
        {"close on the pause overlay",
         2,
         0,
         From::Pause,
         "pauseCloseButton",
         State::GAMEOVER,
         {{"GAMEOVER", 0.0}, {"NONE", 0.5}},
         2,
         Screen::Logbook,
         2,
         2},
        // Next writes no state at its press: the level's FINISHED stands until the switch.
        {"next after a finished level plays the following one",
         2,
         0,
         From::Finished,
         "nextButton",
         State::FINISHED,
         {{"NONE", 0.5}, {"COUNTDOWN", 1.5}},
         3,
         Screen::Game,
         3,
         0},
        {"next after level 16 shows the end screen",
         15,
         0,
         From::Finished,
         "nextButton",
         State::FINISHED,
         {{"NONE", 0.5}},
         std::nullopt,
         Screen::End,
         15,
         0},
        {"restart after a finished level",
         6,
         0,
         From::Finished,
         "successRestartButton",
         State::GAMEOVER,
         {{"GAMEOVER", 0.0}, {"NONE", 0.5}, {"COUNTDOWN", 1.5}},
         6,
         Screen::Game,
         6,
         0},
        {"close after a finished level",
         6,
         0,
         From::Finished,
         "successCloseButton",
         State::GAMEOVER,
         {{"GAMEOVER", 0.0}, {"NONE", 0.5}},
         6,
         Screen::Logbook,
         6,
         4},
        // A failed level is in GAMEOVER already, so the press writes nothing new; level 1 opens with its
        // animation, and its countdown comes later.
        {"restart after a failed level",
         0,
         0,
         From::Failed,
         "failedRestartButton",
         State::GAMEOVER,
         {{"NONE", 0.5}},
         0,
         Screen::Game,
         0,
         0},
        {"close after a failed level",
         9,
         0,
         From::Failed,
         "failedCloseButton",
         State::GAMEOVER,
         {{"NONE", 0.5}},
         9,
         Screen::Logbook,
         9,
         5},
        {"close on the end screen",
         15,
         0,
         From::EndScreen,
         "endCloseButton",
         State::GAMEOVER,
         {{"GAMEOVER", 0.0}, {"NONE", 0.5}},
         15,
         Screen::Logbook,
         15,
         8},
        {"a logbook page's play button",
         4,
         0,
         From::Logbook,
         "bookPagePlayButton[1]",
         State::GAMEOVER,
         {{"GAMEOVER", 0.0}, {"NONE", 0.5}, {"COUNTDOWN", 1.5}},
         1,
         Screen::Game,
         1,
         0},
        // The logbook is in NONE already.
        {"the logbook's close",
         4,
         1,
         From::Logbook,
         "bookCloseButton",
         State::NONE,
         {{"MENU", 0.5}},
         std::nullopt,
         Screen::Menu,
         1,
         0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A willing rating service would lay its prompt over the logbook of some rows; it has tests of its
        // own.
        ScreensDriver d({.seed =
                             [&](PlayerPrefs& prefs) {
                                 prefs.SetInt("UnlockedLevelIndex", r.unlocked);
                                 prefs.SetInt("CurrentLevelIndex", r.current);
                             },
                         .rating = services::RatingMode::Deny});
        Reach(d, r.from);
        if (HasFatalFailure()) {
            continue;
        }
        const size_t since = d.records.size();
        const double pressed = d.Now();
        Press(r.button);
        EXPECT_EQ(GM().gameState, r.atPress);
        if (r.from == From::Pause) {
            // Resumed at the press, or the transition would stand still.
            EXPECT_EQ(Time::timeScale(), 1.0f);
        }

        // The fade darkens for 0.5 s, holds black until 1.0 s and clears by 1.5 s (out-quadratic halves).
        std::vector<float> alphas;
        float musicAtQuarter = -1.0f;
        for (int frame = 1; frame <= kTransitionFrames; ++frame) {
            d.Frame();
            if (frame == 15) {
                musicAtQuarter = MenuMusic(d).volume();
            }
            if (frame == 15 || frame == 30 || frame == 45 || frame == 75) {
                alphas.push_back(FadeAlpha(d));
            }
        }
        ASSERT_EQ(alphas.size(), 4u);
        EXPECT_NEAR(alphas[0], 0.75f, 1e-3f);
        EXPECT_NEAR(alphas[1], 1.0f, 1e-3f);
        EXPECT_NEAR(alphas[2], 1.0f, 1e-3f);
        EXPECT_NEAR(alphas[3], 0.25f, 1e-3f);
        const std::vector<Record> activations = Since(d, since, pressed, "active");
        std::vector<double> fadeTimes;
        for (const Record& a : activations) {
            if (a.fields["object"] == "fadeCanvas") {
                fadeTimes.push_back(a.t);
                EXPECT_EQ(a.fields["value"], fadeTimes.size() == 1);
            }
        }
        ASSERT_EQ(fadeTimes.size(), 2u);
        EXPECT_NEAR(fadeTimes[0], 0.0, 1e-9);
        EXPECT_NEAR(fadeTimes[1], 1.5, 1e-6);

        const std::vector<Record> states = Since(d, since, pressed, "state");
        ASSERT_EQ(states.size(), r.states.size());
        for (size_t i = 0; i < states.size(); ++i) {
            EXPECT_EQ(states[i].fields["value"], r.states[i].state) << i;
            EXPECT_NEAR(states[i].t, r.states[i].seconds, 1e-6) << i;
        }
        std::vector<Record> stored;
        for (const Record& p : Since(d, since, pressed, "prefs")) {
            if (p.fields["key"] == "CurrentLevelIndex") {
                stored.push_back(p);
            }
        }
        if (r.stored) {
            ASSERT_EQ(stored.size(), 1u);
            EXPECT_EQ(stored[0].fields["value"], *r.stored);
            EXPECT_NEAR(stored[0].t, 0.5, 1e-6);
        } else {
            EXPECT_TRUE(stored.empty());
        }

        // Only leaving the menu touches the music: it fades with the darkening and stops at the switch; it
        // starts again only as the menu comes back.
        const std::vector<Record> music = Since(d, since, pressed, "music");
        if (r.screen == Screen::Menu) {
            ASSERT_EQ(music.size(), 1u);
            EXPECT_EQ(music[0].fields["op"], "play");
            EXPECT_NEAR(music[0].t, 1.5, 1e-6);
            EXPECT_FLOAT_EQ(MenuMusic(d).volume(), 0.8f);
            EXPECT_TRUE(MenuMusic(d).isPlaying());
        } else if (r.from == From::Menu) {
            EXPECT_NEAR(musicAtQuarter, 0.8f * 0.25f, 1e-3f);
            ASSERT_EQ(music.size(), 1u);
            EXPECT_EQ(music[0].fields["op"], "stop");
            EXPECT_NEAR(music[0].t, 0.5, 1e-6);
            EXPECT_FALSE(MenuMusic(d).isPlaying());
        } else {
            EXPECT_TRUE(music.empty());
        }
        if (r.from == From::Pause) {
            // The clean-up at the switch hides the overlay.
            bool hidden = false;
            for (const Record& a : activations) {
                if (a.fields["object"] == "gamePauseCanvas" && a.fields["value"] == false) {
                    hidden = true;
                    EXPECT_NEAR(a.t, 0.5, 1e-6);
                }
            }
            EXPECT_TRUE(hidden);
        }

        EXPECT_EQ(GM().CurrentLevelIndex(), r.level);
        EXPECT_EQ(d.ActiveSelf("worldObjects"), r.screen == Screen::Menu);
        switch (r.screen) {
        case Screen::Game:
            EXPECT_EQ(ShownCanvases(d), "gameCanvas");
            EXPECT_TRUE(d.ActiveSelf("bottlesContainer"));
            EXPECT_TRUE(d.ActiveSelf("mainCamera"));
            EXPECT_FALSE(d.ActiveSelf("bookCamera"));
            EXPECT_EQ(d.Last("camera").fields["view"], "game");
            break;
        case Screen::Logbook:
            EXPECT_EQ(ShownCanvases(d), "bookCanvas");
            EXPECT_FALSE(d.ActiveSelf("mainCamera"));
            EXPECT_TRUE(d.ActiveSelf("bookCamera"));
            EXPECT_EQ(d.Last("book").fields["paper"], r.paper);
            EXPECT_EQ(GM().gameState, State::NONE);
            break;
        case Screen::End:
            EXPECT_EQ(ShownCanvases(d), "endCanvas");
            EXPECT_TRUE(d.ActiveSelf("spritesEnd"));
            EXPECT_FALSE(d.ActiveSelf("sprites"));
            // No level starts behind the end screen.
            EXPECT_FALSE(d.ActiveSelf("bottlesContainer"));
            EXPECT_FALSE(d.ActiveSelf("wineActionButton"));
            EXPECT_FALSE(d.ActiveSelf("waterActionButton"));
            d.RunSeconds(10.0);
            EXPECT_EQ(GM().gameState, State::NONE);
            break;
        case Screen::Menu:
            EXPECT_EQ(ShownCanvases(d), "menuCanvas");
            EXPECT_TRUE(d.ActiveSelf("mainCamera"));
            EXPECT_FALSE(d.ActiveSelf("bookCamera"));
            EXPECT_EQ(d.Last("camera").fields["view"], "menu");
            EXPECT_EQ(GM().gameState, State::MENU);
            break;
        }
        if (r.screen != Screen::End) {
            EXPECT_TRUE(d.ActiveSelf("sprites"));
            EXPECT_FALSE(d.ActiveSelf("spritesEnd"));
        }
    }
}

TEST(ScreenFlow, PauseAndTheEndOfALevelLayTheirOverlaysOverTheGame) {
    struct Case {
        const char* name;
        void (*act)(ScreensDriver&);
        State state;
        float timeScale;
        const char* shown;
    };
    const Case cases[] = {
        {"pause", [](ScreensDriver&) { Press("pauseButton"); }, State::PAUSE, 0.0f,
         "gameCanvas gamePauseCanvas"},
        {"continue on the pause overlay",
         [](ScreensDriver& d) {
             Press("pauseButton");
             d.RunSeconds(1.0);
             Press("pauseContinueButton");
         },
         State::GAME, 1.0f, "gameCanvas"},
        {"a finished level", FinishNow, State::FINISHED, 1.0f, "gameCanvas gameOverCanvas"},
        {"a failed level", FailNow, State::GAMEOVER, 1.0f, "gameCanvas gameOverCanvas"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScreensDriver d({.seed = [](PlayerPrefs& prefs) { prefs.SetInt("UnlockedLevelIndex", 1); }});
        d.Call("ContinueGameClicked");
        ASSERT_TRUE(RunUntilState(d, State::GAME));
        const size_t since = d.records.size();
        c.act(d);
        EXPECT_EQ(GM().gameState, c.state);
        EXPECT_EQ(Time::timeScale(), c.timeScale);
        EXPECT_EQ(ShownCanvases(d), c.shown);
        // None of them is a change of screen.
        EXPECT_TRUE(Since(d, since, 0.0, "camera").empty());
        for (const Record& a : Since(d, since, 0.0, "active")) {
            EXPECT_NE(a.fields["object"], "fadeCanvas");
        }
    }
}

// The cooldown can only be watched through what a taken slot does to it: it jumps to 120 s.
bool SlotTakenAt(const ScreensDriver& d) {
    return Controller(d).interruptionTimer() == 120.0f;
}

// Waits for play, pauses and presses one of the pause overlay's buttons; returns the time of the press.
double PressOnPause(ScreensDriver& d, const std::string& button) {
    EXPECT_TRUE(RunUntilState(d, State::GAME));
    d.Call("PauseGame");
    Press(button);
    return d.Now();
}

TEST(InterruptionSlot, TakenAtTheSecondCountedPressOnceTheCooldownHasRunOutWhileUnpaused) {
    ScreensDriver d({.seed = [](PlayerPrefs& prefs) { prefs.SetInt("UnlockedLevelIndex", 1); },
                     .rating = services::RatingMode::Deny});
    // The cooldown runs in the menu.
    d.RunSeconds(1.0);
    EXPECT_NEAR(Controller(d).interruptionTimer(), 10.0f - 1.0f, 1e-3f);

    // In play after 9.5 s; a long pause does not run the cooldown down.
    d.Call("ContinueGameClicked");
    ASSERT_TRUE(RunUntilState(d, State::GAME));
    Press("pauseButton");
    const float pausedAt = Controller(d).interruptionTimer();
    EXPECT_GT(pausedAt, 0.0f);
    d.RunSeconds(30.0);
    EXPECT_EQ(Controller(d).interruptionTimer(), pausedAt);
    Press("pauseContinueButton");
    d.RunSeconds(2.0);
    ASSERT_LT(Controller(d).interruptionTimer(), 0.0f);

    // The first counted press finds the cooldown over, but is the first.
    PressOnPause(d, "pauseRestartButton");
    EXPECT_FALSE(SlotTakenAt(d));
    EXPECT_LT(Controller(d).interruptionTimer(), 0.0f);
    // The second takes the slot, shows nothing and goes on with its own steps.
    const double second = PressOnPause(d, "pauseRestartButton");
    EXPECT_TRUE(SlotTakenAt(d));
    EXPECT_EQ(Time::timeScale(), 1.0f);
    EXPECT_EQ(GM().gameState, State::GAMEOVER);
    EXPECT_FALSE(d.Active("ratingPromptCanvas"));
    Transition(d);
    EXPECT_EQ(d.Last("state").fields["value"], "COUNTDOWN");
    EXPECT_EQ(GM().CurrentLevelIndex(), 1);
    EXPECT_NEAR(Controller(d).interruptionTimer(), 120.0 - (d.Now() - second), 1e-3);

    // The cooldown runs in the logbook too. The next two presses make the counter 2, the second of them
    // with half a second of the cooldown left: no slot. The one after that takes it.
    PressOnPause(d, "pauseCloseButton");
    EXPECT_FALSE(SlotTakenAt(d));
    Transition(d);
    ASSERT_TRUE(d.Active("bookCanvas"));
    constexpr float kToPlay = 1.5f + 7.0f;
    ASSERT_TRUE(d.RunUntil([&] { return Controller(d).interruptionTimer() < kToPlay + 0.5f; }, 130.0));
    d.Call("BookPlayOrRestartButtonClicked", 1);
    PressOnPause(d, "pauseRestartButton");
    EXPECT_NEAR(Controller(d).interruptionTimer(), 0.5f, 0.05f);
    EXPECT_FALSE(SlotTakenAt(d));
    PressOnPause(d, "pauseCloseButton");
    EXPECT_TRUE(SlotTakenAt(d));
}

TEST(InterruptionSlot, NeverTakenAtLevelSixteenAndTakenAtTheNextPressElsewhere) {
    ScreensDriver d({.seed = [](PlayerPrefs& prefs) { prefs.SetInt("UnlockedLevelIndex", 15); },
                     .rating = services::RatingMode::Deny});
    d.Call("ContinueGameClicked");
    PressOnPause(d, "pauseRestartButton");
    // From the second press on the cooldown is over and the counter allows, but the level is the last.
    for (const char* button : {"pauseRestartButton", "pauseCloseButton"}) {
        SCOPED_TRACE(button);
        PressOnPause(d, button);
        EXPECT_LT(Controller(d).interruptionTimer(), 0.0f);
    }
    Transition(d);
    ASSERT_TRUE(d.Active("bookCanvas"));
    d.Call("BookPlayOrRestartButtonClicked", 0);
    PressOnPause(d, "pauseRestartButton");
    EXPECT_TRUE(SlotTakenAt(d));
}

} // namespace
} // namespace bl::scenario
