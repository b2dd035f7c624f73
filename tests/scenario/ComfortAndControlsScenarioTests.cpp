// The reduced-motion switch and the player's own controls, played headless: through `sim` scripts as
// the hidden scenarios would, and through the menu's real buttons.
#include "ScenarioSupport.h"
#include "ScreensDriver.h"
#include "engine/core/Log.h"
#include "engine/ui/Image.h"
#include "engine/ui/Sprite.h"
#include "engine/scene/Transform.h"
#include "game/Controls.h"
#include "game/GameManager.h"

#include <cstdio>
#include <fstream>
#include <unistd.h>

namespace bl::scenario {
namespace {

using nlohmann::json;

// A letter key's code is its lowercase character, 100 here, although scripts and the panel write
// it as "D".
constexpr int32_t kD = 'd';

// A data folder of this process's own, removed at the end.
struct DataDir {
    // Clearing first means a test starts with no stored settings, even if a folder of that name
    // was left behind.
    explicit DataDir(const std::string& name)
        : path(std::filesystem::temp_directory_path() / ("bl-comfort-" + std::to_string(getpid()) + "-" + name)) {
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    // Declared first in a test, the folder outlives the drivers and runs that use it, since locals
    // are destroyed in reverse order.
    ~DataDir() { std::filesystem::remove_all(path); }
    std::filesystem::path path;
};

// A traced sim run of `script`, from the menu unless `options` says otherwise.
SimRun RunScript(const std::string& script, app::SimOptions options = {}) {
    // The script passes through a real file so that it is read by the same parser as any input
    // file. The file can go as soon as its lines are in `options.input`.
    const auto file = std::filesystem::temp_directory_path() / ("bl-comfort-input-" + std::to_string(getpid()) + ".txt");
    std::ofstream(file) << script;
    const std::string problem = app::ReadInputFile(file, options.input);
    std::filesystem::remove(file);
    // An EXPECT, because an ASSERT can't be used in a function that returns a value; the run still
    // goes on after a bad script.
    EXPECT_TRUE(problem.empty()) << problem;
    options.trace = true;
    // Only a caller that chose no end gets this one, so a test can still stop after a fixed time.
    if (options.until.kind == app::UntilKind::None) {
        options.until.kind = app::UntilKind::Buttons;
    }
    return RunSim(options);
}

app::SimOptions InFolder(const std::filesystem::path& dir) {
    app::SimOptions o;
    o.dataDir = dir;
    return o;
}

// A script time inside the frame of a record, clear of rounding at either edge.
std::string InFrame(const json& record) {
    // Frame n covers the time from (n - 1) / 60 to n / 60 s, and half a frame back from its end is
    // the middle: frame 600 gives 599.5 / 60 = 9.991667.
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", (record["frame"].get<double>() - 0.5) / 60.0);
    return text;
}

std::string SpriteOf(const ScreensDriver& d, const std::string& image) {
    // A missing image or sprite gives an empty name, so the comparison in the test fails instead
    // of the process crashing.
    const Image* i = d.Object(image).GetComponent<Image>();
    return i != nullptr && i->sprite() != nullptr ? i->sprite()->name() : "";
}

void Press(const std::string& button) {
    // The ASSERT leaves only this helper; the test that called it runs on with the failure
    // recorded.
    const PlayerPress press = PressButtonAsPlayer(button);
    ASSERT_TRUE(press.acted) << button << ": " << press.message;
}

// Reduced motion -------------------------------------------------------------------------------------

// From the menu into level 1: two misses, the second of which blocks, then nothing until the level is lost.
constexpr const char* kMissAndBlock = "1.0 ContinueGameClicked\n14.0 key right\n14.5 key left\n";

TEST(ReducedMotion, TwoTracesOfOneRunDifferInTheShakesAndTheSwitchOnly) {
    const SimRun off = RunScript(kMissAndBlock);
    const SimRun on = RunScript(std::string("0.5 ToggleReducedMotion\n") + kMissAndBlock);

    // Off: the miss's shake, then the second miss's and the block's, as they were asked for.
    const auto shakes = off.Of("shake");
    // The size is asserted first because the entries are read by index: 0 is the first miss, 1 the
    // second miss, 2 the block.
    ASSERT_EQ(shakes.size(), 3u);
    EXPECT_NEAR(shakes[0]["strength"].get<double>(), 0.6, 1e-6);
    EXPECT_NEAR(shakes[0]["roughness"].get<double>(), 14.0, 1e-6);
    EXPECT_NEAR(shakes[0]["duration"].get<double>(), 0.35, 1e-6);
    EXPECT_NEAR(shakes[2]["duration"].get<double>(), 1.2, 1e-6);
    EXPECT_EQ(off.summary()["outcome"], "busted");

    EXPECT_TRUE(on.Of("shake").empty());
    // Both traces are stripped of what may differ, the shakes here and the switch's own records
    // below. What remains has to be identical.
    std::vector<json> offRest;
    for (const json& r : off.records) {
        if (r["type"] != "shake") {
            offRest.push_back(r);
        }
    }
    // The switch's own: its call, and the store's set and save in the same frame.
    const double toggled = on.FirstTime("call", "name", "ToggleReducedMotion");
    // Without a recorded call there would be no time to filter by.
    ASSERT_GE(toggled, 0.0);
    std::vector<json> onRest;
    for (const json& r : on.records) {
        // Only calls and store records of exactly that time are dropped. Any other record of the
        // same frame stays and has to match the run without the switch.
        const bool own = r["t"].get<double>() == toggled && (r["type"] == "call" || r["type"] == "prefs");
        if (!own) {
            onRest.push_back(r);
        }
    }
    EXPECT_EQ(on.Of("prefs", "key", "ReducedMotion").size(), 1u);
    // Asserted before the loop, which uses one index for both lists.
    ASSERT_EQ(onRest.size(), offRest.size());
    for (size_t i = 0; i < onRest.size(); ++i) {
        // Whole records are compared, times included, so a switch that delayed or reordered
        // anything in the level would fail here.
        ASSERT_EQ(onRest[i], offRest[i]) << "record " << i;
    }
}

TEST(ReducedMotion, TheSwitchSurvivesARestart) {
    DataDir dir("switch");
    {
        // The braces end this driver before the next one opens the same folder, so the second can
        // know the setting only from what was stored.
        ScreensDriver d({.dataDir = dir.path});
        d.Frame();
        // Off on a first start: the motion icon as it is.
        EXPECT_EQ(SpriteOf(d, "toggleReducedMotionImage"), "motionIconOn");
        // Store records from the start-up lie before this mark and don't count as the button's.
        const size_t before = d.records.size();
        Press("toggleReducedMotionImageSwitch");
        std::vector<json> prefs;
        for (size_t i = before; i < d.records.size(); ++i) {
            if (d.records[i].type == "prefs") {
                prefs.push_back(d.records[i].fields);
            }
        }
        // The set has to come before the save, or the save would not contain the new value.
        ASSERT_EQ(prefs.size(), 2u);
        EXPECT_EQ(prefs[0]["key"], "ReducedMotion");
        EXPECT_EQ(prefs[0]["value"], true);
        EXPECT_EQ(prefs[1]["op"], "save");
        EXPECT_EQ(SpriteOf(d, "toggleReducedMotionImage"), "motionIconOff");
    }
    {
        ScreensDriver d({.dataDir = dir.path});
        d.Frame();
        EXPECT_EQ(SpriteOf(d, "toggleReducedMotionImage"), "motionIconOff");
    }
    // A level started afresh with it on shakes for neither miss nor block.
    app::SimOptions o = InFolder(dir.path);
    o.level = 2;
    const SimRun run = RunScript("8.7 key right\n9.2 key left\n", o);
    // Two misses prove that there was something to shake for, so the empty list below means
    // something. The script never toggles, which leaves the folder as the source of the setting.
    EXPECT_EQ(run.Of("event", "name", "onMiss").size(), 2u);
    EXPECT_TRUE(run.Of("shake").empty());
    EXPECT_TRUE(run.Of("call", "name", "ToggleReducedMotion").empty());
}

TEST(ReducedMotion, TheShineBehindAFinishedLevelStandsStill) {
    // The full-motion pass shows that the measurement can see a turn at all; without it, a shine
    // that never moved would satisfy the reduced case.
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced" : "full motion");
        ScreensDriver d({.seed = [reduced](PlayerPrefs& prefs) { prefs.SetBool("ReducedMotion", reduced); }});
        d.Frame();
        d.Call("ContinueGameClicked");
        game::GameManager& gm = *game::GameManager::Instance();
        ASSERT_TRUE(d.RunUntil([&] { return gm.gameState == game::GameManager::GameState::GAME; }));
        // Every bottle counted as drunk: the rules finish the level in the next frame.
        gm.SetScore(gm.DrinksCount());
        ASSERT_TRUE(d.RunUntil([&] { return d.Active("successButtons"); }));
        const Transform& shine = d.Object("shineImage").transform();
        EXPECT_TRUE(d.Active("shineImage"));
        const float before = shine.localEulerAngles().z;
        d.RunSeconds(0.75);
        // The remainder brings the difference into -180 to 180 degrees, so a wrap past 360 does no
        // harm: from 350 to 35 is -315, which becomes 45. At 90 degrees in 1.5 s, 0.75 s makes 45
        // degrees.
        const float turned = std::abs(std::remainder(shine.localEulerAngles().z - before, 360.0f));
        if (reduced) {
            EXPECT_EQ(turned, 0.0f);
        } else {
            // A quarter turn every 1.5 s.
            EXPECT_NEAR(turned, 45.0f, 1.0f);
        }
    }
}

// Controls ---------------------------------------------------------------------------------------------

TEST(OwnControls, BindAKeyDrinkWithItRestartAndDrinkWithItAgain) {
    // Where each wine can be drunk in level 1 started from the menu: the perfect bot's presses, until the
    // waters it lets pass bust the level.
    app::SimOptions reference;
    reference.bot.perfect = true;
    reference.bot.skipWater = 15;
    const SimRun bot = RunScript("1.0 ContinueGameClicked\n", reference);
    const auto wines = bot.Of("call", "name", "wine");
    // Guards against a bot that hardly pressed, which would leave the replays below with little to
    // prove.
    ASSERT_GT(wines.size(), 5u);
    std::string drinks;
    for (const json& press : wines) {
        // Each of the bot's presses becomes a script line such as "9.991667 key D", placed in the
        // middle of the frame in which the bot acted.
        drinks += InFrame(press) + " key D\n";
    }
    json expected = bot.summary();
    // Every press must have scored, since the replays are measured against this summary.
    ASSERT_EQ(expected["score"].get<size_t>(), wines.size());

    DataDir dir("bind");
    // The order matters: the panel opens, the wait for a key starts, D ends the wait, and the
    // panel closes before the level begins. From then on D is an ordinary key press.
    const SimRun bound = RunScript("0.5 ControlsOpened\n0.6 BindDrink\n0.7 key D\n0.8 ControlsClosed\n"
                                   "1.0 ContinueGameClicked\n" + drinks,
                                   InFolder(dir.path));
    const auto set = bound.Of("prefs", "key", "KeyDrink");
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(set[0]["value"], kD);
    // The label may change several times while binding, so the last text is the one that counts.
    EXPECT_EQ(bound.Of("text", "object", "controlsDrinkKeyText").back()["value"], "D");
    EXPECT_EQ(bound.summary(), expected);

    // This script binds nothing, so D can drink only through the binding that the run before left
    // in the folder.
    const SimRun again = RunScript("1.0 ContinueGameClicked\n" + drinks, InFolder(dir.path));
    EXPECT_EQ(again.summary(), expected);
    // The right arrow drinks no more.
    std::string arrows = drinks;
    // The search pattern is 6 characters long. It goes on from the replaced spot and ends, because
    // " key right" doesn't contain " key D".
    for (size_t at = arrows.find(" key D"); at != std::string::npos; at = arrows.find(" key D", at)) {
        arrows.replace(at, 6, " key right");
    }
    const SimRun arrowRun = RunScript("1.0 ContinueGameClicked\n" + arrows, InFolder(dir.path));
    EXPECT_EQ(arrowRun.summary()["score"], 0);
    EXPECT_TRUE(arrowRun.Of("event", "name", "onDrink").empty());
    // No miss either: the freed arrow does nothing at all, rather than drinking at the wrong
    // moment.
    EXPECT_TRUE(arrowRun.Of("event", "name", "onMiss").empty());
}

class ControlsPanelTest : public ::testing::Test {
protected:
    // A failed ASSERT in here keeps the test body from running, so the tests can rely on an open
    // panel showing its texts.
    void SetUp() override {
        d = std::make_unique<ScreensDriver>();
        d->Frame();
        Press("controlsButton");
        ASSERT_TRUE(d->Active("controlsWrapper"));
    }
    // One "key / button" string for each action, in the order drink, smash, pause, so that a
    // single comparison also catches a change to an action the test did not touch.
    std::vector<std::string> Shown() const {
        std::vector<std::string> texts;
        for (const char* entry : {"Drink", "Smash", "Pause"}) {
            texts.push_back(d->TextOf(std::string("controls") + entry + "KeyText") + " / " +
                            d->TextOf(std::string("controls") + entry + "ButtonText"));
        }
        return texts;
    }
    std::vector<std::string> Defaults() const {
        return {"RIGHT ARROW / RIGHT SHOULDER", "LEFT ARROW / LEFT SHOULDER", "ESCAPE / START"};
    }
    std::unique_ptr<ScreensDriver> d;
};

// Drink takes the left arrow from smash, which gets the right arrow in return. Then pause takes
// the left shoulder from smash, which gets START. Keys and gamepad buttons swap separately, so
// each action keeps one of both.
TEST_F(ControlsPanelTest, AKeyOrButtonAnotherActionHasSwapsWithIt) {
    EXPECT_EQ(Shown(), Defaults());
    Press("controlsDrinkButton");
    EXPECT_EQ(d->TextOf("controlsDrinkKeyText"), "PRESS A KEY");
    d->Press(Keys::LeftArrow);
    d->Frame();
    Press("controlsPauseButton");
    d->Press(Keys::GamepadLeftShoulder);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"LEFT ARROW / RIGHT SHOULDER", "RIGHT ARROW / START",
                                                 "ESCAPE / LEFT SHOULDER"}));
    const PlayerPrefs& prefs = PlayerPrefs::Default();
    // The fallback of 0 stands for a key that was never stored and differs from the codes expected
    // here. Both sides of each swap have to be written, not only the action that was rebound.
    EXPECT_EQ(prefs.GetInt("KeyDrink", 0), Keys::LeftArrow.code);
    EXPECT_EQ(prefs.GetInt("KeySmash", 0), Keys::RightArrow.code);
    EXPECT_EQ(prefs.GetInt("ButtonPause", 0), Keys::GamepadLeftShoulder.code);
    EXPECT_EQ(prefs.GetInt("ButtonSmash", 0), Keys::GamepadStart.code);
    // The key that bound did not also drink or smash.
    EXPECT_TRUE(d->Of("event").empty());
}

// Escape is itself the default pause key, but during a wait it cancels and is not bound to the
// waiting action.
TEST_F(ControlsPanelTest, EscapeWhileWaitingCancelsAndClosingCancelsToo) {
    const size_t before = d->records.size();
    Press("controlsSmashButton");
    d->Press(Keys::Escape);
    EXPECT_EQ(Shown(), Defaults());
    // A cancelled wait must not touch the store, not even to write the old binding again.
    for (size_t i = before; i < d->records.size(); ++i) {
        EXPECT_NE(d->records[i].type, "prefs");
    }
    // A wait left open by closing the panel binds nothing, and the keys act again.
    Press("controlsSmashButton");
    Press("controlsCloseButton");
    d->Press(Key::Keyboard(kD));
    EXPECT_FALSE(PlayerPrefs::Default().HasKey("KeySmash"));
    d->Press(Keys::LeftArrow);
    // Exactly one event since the driver started: the left arrow acts again, and the D pressed
    // before it did nothing.
    EXPECT_EQ(d->Of("event").size(), 1u);
    EXPECT_EQ(d->Last("event").fields["name"], "onMiss");
}

TEST_F(ControlsPanelTest, ResetRestoresTheDefaults) {
    Press("controlsDrinkButton");
    d->Press(Key::Keyboard(kD));
    d->Frame();
    Press("controlsPauseButton");
    d->Press(Key::Gamepad(0));
    ASSERT_NE(Shown(), Defaults());
    // Marked after both bindings, so only what the reset button does is collected.
    const size_t before = d->records.size();
    Press("controlsResetButton");
    EXPECT_EQ(Shown(), Defaults());
    std::vector<std::string> deleted;
    for (size_t i = before; i < d->records.size(); ++i) {
        if (d->records[i].type == "prefs" && d->records[i].fields["op"] == "delete") {
            deleted.push_back(d->records[i].fields["key"]);
        }
    }
    // The reset deletes the two entries that were changed and writes no defaults in their place;
    // the four untouched ones get no delete.
    EXPECT_EQ(deleted, (std::vector<std::string>{"KeyDrink", "ButtonPause"}));
    EXPECT_FALSE(PlayerPrefs::Default().HasKey("KeyDrink"));
}

TEST(OwnControls, AStoredBindingThatNamesNoKeyFallsBackToTheDefaultWithOneLogLine) {
    LogCapture log;
    ScreensDriver d({.seed = [](PlayerPrefs& prefs) { prefs.SetInt("KeyDrink", -3); }});
    d.Frame();
    // The two counts together say that one line carries both the prefix and the rejected entry
    // with its value.
    EXPECT_EQ(log.Count("Controls:"), 1);
    EXPECT_EQ(log.Count("KeyDrink -3"), 1);
    // In the menu, with no bottle to hit, a working drink key shows up as a miss. That proves the
    // right arrow is bound again.
    d.Key(KeyCode::RightArrow);
    EXPECT_EQ(d.Of("event").size(), 1u);
    EXPECT_EQ(d.Last("event").fields["name"], "onMiss");
}

// Each way is paired with its opposite: an unbound key must not pause, and Escape must stop
// pausing once P has taken its place.
TEST(OwnControls, ThePauseKeyOrButtonPausesARunningLevel) {
    struct Case {
        const char* name;
        const char* script;
        bool pauses;
    } cases[] = {
        {"Escape", "9.0 key Escape\n", true},
        {"another key", "9.0 key P\n", false},
        {"P once bound", "0.5 ControlsOpened\n0.6 BindPause\n0.7 key P\n0.8 ControlsClosed\n1.0 ContinueGameClicked\n"
                         "14.0 key P\n",
         true},
        {"Escape once P is bound", "0.5 ControlsOpened\n0.6 BindPause\n0.7 key P\n0.8 ControlsClosed\n"
                                   "1.0 ContinueGameClicked\n14.0 key Escape\n",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app::SimOptions o;
        // Scripts that don't click through the menu start directly in level 2, which is why their
        // key comes at 9 s instead of 14 s.
        if (std::string(c.script).find("ContinueGameClicked") == std::string::npos) {
            o.level = 2;
        }
        // A fixed length ends the run whether or not the level is paused, and 15 s lies after the
        // last key at 14 s.
        o.until.kind = app::UntilKind::Seconds;
        o.until.seconds = 15.0;
        const SimRun run = RunScript(c.script, o);
        EXPECT_EQ(!run.Of("state", "value", "PAUSE").empty(), c.pauses);
    }
}

TEST(SimInput, KeyTakesAnySdlKeyNameAndRefusesOneThatNamesNoKey) {
    const auto file = std::filesystem::temp_directory_path() / ("bl-comfort-keys-" + std::to_string(getpid()) + ".txt");
    std::ofstream(file) << "1 key right\n2 key left\n3 key D\n4 key Space\n5 key Left Shift # a name with a space\n";
    std::vector<app::InputLine> lines;
    EXPECT_EQ(app::ReadInputFile(file, lines), "");
    ASSERT_EQ(lines.size(), 5u);
    // The name stays one argument in spite of its space, and the comment and the blank before it
    // are cut off.
    EXPECT_EQ(lines[4].args, std::vector<std::string>{"Left Shift"});
    // SDL gives keys without a character their scancode, 0xE1 here, with bit 30 set.
    EXPECT_EQ(app::SimKey("Left Shift"), Key::Keyboard(0x400000E1));
    EXPECT_EQ(app::SimKey("right"), Keys::RightArrow);
    for (const char* bad : {"1 key\n", "1 key Nonsense\n"}) {
        std::ofstream(file) << bad;
        lines.clear();
        const std::string problem = app::ReadInputFile(file, lines);
        EXPECT_NE(problem.find(":1: "), std::string::npos) << problem;
        EXPECT_NE(problem.find("key"), std::string::npos) << problem;
    }
    std::filesystem::remove(file);
}

} // namespace
} // namespace bl::scenario
