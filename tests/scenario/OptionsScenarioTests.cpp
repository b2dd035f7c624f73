// The menu's options played headless through their real controls: the switches and what they store,
// the panels, the analytics consent and its deletion, the resolution button and the services' screens.
#include "ScreensDriver.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/Toggle.h"
#include "game/GameManager.h"
#include "plix/singletons/PLIXAnalyticsController.h"

#include <unistd.h>

namespace bl::scenario {
namespace {

using game::GameManager;
using State = GameManager::GameState;

// Colours are compared exactly, component by component, so these must be the very floats the image
// is given. The green is 150 / 255 and 190 / 255.
constexpr glm::vec4 kWhite{1.0f, 1.0f, 1.0f, 1.0f};
constexpr glm::vec4 kGreen{0.5882353f, 0.74509805f, 0.0f, 1.0f};

// Gives an empty name both without an Image and without a sprite, so a missing picture fails the
// comparison instead of crashing the test.
std::string SpriteOf(const ScreensDriver& d, const std::string& image) {
    const Image* i = d.Object(image).GetComponent<Image>();
    return i != nullptr && i->sprite() != nullptr ? i->sprite()->name() : "";
}

// Presses as a player would, so a covered or hidden button fails here, which a direct d.Call would
// not notice. The ASSERT leaves only this helper: the calling test records the failure and goes
// on.
void Press(const std::string& button) {
    const PlayerPress press = PressButtonAsPlayer(button);
    ASSERT_TRUE(press.acted) << button << ": " << press.message;
}

// The fields of the records of one type, in order. Passing the size of d.records taken before an
// action gives only what that action caused. The results are copies, so they stay valid while more
// records are added.
std::vector<nlohmann::json> FieldsOf(const ScreensDriver& d, const std::string& type, size_t from = 0) {
    std::vector<nlohmann::json> out;
    for (size_t i = from; i < d.records.size(); ++i) {
        if (d.records[i].type == type) {
            out.push_back(d.records[i].fields);
        }
    }
    return out;
}

// One row per switch, so that the tests can loop over all three: the button to press, the image
// that shows the state, the key it is stored under, its mixer group and its two sprites.
struct Switch {
    const char* button;
    const char* image;
    const char* key;
    const char* param; // empty: no mixer group
    const char* onSprite;
    const char* offSprite;
};
const Switch kSwitches[] = {
    {"toggleMusicImageSwitch", "toggleMusicImage", "Music", "MusicVolume", "musicIconOn", "musicIconOff"},
    {"toggleAudioImageSwitch", "toggleAudioImage", "Audio", "SFXVolume", "soundIconOn", "soundIconOff"},
    {"toggleHapticsImageSwitch", "toggleHapticsImage", "Haptics", "", "vibrationIconOn", "vibrationIconOff"},
};

TEST(Options, AFirstStartHasEverySwitchOnAndBothGroupsAtFullLevel) {
    ScreensDriver d;
    d.Frame();
    // A group may be set more than once while starting. Later records overwrite earlier ones, so
    // the map ends with the level each group was left at.
    std::map<std::string, float> mixer;
    for (const auto& m : FieldsOf(d, "mixer")) {
        mixer[m["param"]] = m["value"].get<float>();
    }
    EXPECT_EQ(mixer["MusicVolume"], 0.0f);
    EXPECT_EQ(mixer["SFXVolume"], 0.0f);
    for (const Switch& s : kSwitches) {
        SCOPED_TRACE(s.image);
        EXPECT_EQ(SpriteOf(d, s.image), s.onSprite);
    }
    // The default passed is the opposite of what is expected. A true can then only come from the
    // store, which shows that the first start wrote the switch down.
    EXPECT_TRUE(PlayerPrefs::Default().GetBool("Music", false));
    EXPECT_TRUE(PlayerPrefs::Default().GetBool("Audio", false));
}

// Two drivers over one data folder stand for two starts of the game. Each lives in its own block,
// so the first is gone before the second reads the folder.
TEST(Options, ASwitchStoresItsFlipAndTheNextStartOpensWithIt) {
    for (const Switch& s : kSwitches) {
        SCOPED_TRACE(s.key);
        // The process id and the key keep test processes running side by side, and the rounds of
        // this loop, out of each other's folders. The folder is removed before use too, as a run
        // that broke off may have left one under the same name.
        const auto dataDir =
            std::filesystem::temp_directory_path() / ("bl-options-" + std::to_string(getpid()) + "-" + s.key);
        std::filesystem::remove_all(dataDir);
        {
            ScreensDriver d({.dataDir = dataDir});
            d.Frame();
            const size_t before = d.records.size();
            Press(s.button);
            // The group is silenced at once, the switch is stored and the store saved.
            const auto mixer = FieldsOf(d, "mixer", before);
            // The haptics switch has no mixer group, so for it the test expects no mixer record at
            // all. For the others -80 is silence and 0 is full level.
            if (*s.param != '\0') {
                ASSERT_EQ(mixer.size(), 1u);
                EXPECT_EQ(mixer[0]["param"], s.param);
                EXPECT_EQ(mixer[0]["value"].get<float>(), -80.0f);
            } else {
                EXPECT_TRUE(mixer.empty());
            }
            const auto prefs = FieldsOf(d, "prefs", before);
            // Exactly two records in this order: the new value, then the save. A switch that is
            // set but not saved, or saved first, fails here.
            ASSERT_EQ(prefs.size(), 2u);
            EXPECT_EQ(prefs[0]["key"], s.key);
            EXPECT_EQ(prefs[0]["value"], false);
            EXPECT_EQ(prefs[1]["op"], "save");
            EXPECT_EQ(SpriteOf(d, s.image), s.offSprite);
        }
        {
            ScreensDriver d({.dataDir = dataDir});
            d.Frame();
            // No button has been pressed in this second start, so the silence and the sprite can
            // only come from what the first one stored.
            if (*s.param != '\0') {
                std::map<std::string, float> mixer;
                for (const auto& m : FieldsOf(d, "mixer")) {
                    mixer[m["param"]] = m["value"].get<float>();
                }
                EXPECT_EQ(mixer[s.param], -80.0f);
            }
            EXPECT_EQ(SpriteOf(d, s.image), s.offSprite);
            // Back on: full level, whatever it was before.
            const size_t before = d.records.size();
            Press(s.button);
            if (*s.param != '\0') {
                const auto mixer = FieldsOf(d, "mixer", before);
                ASSERT_EQ(mixer.size(), 1u);
                EXPECT_EQ(mixer[0]["value"].get<float>(), 0.0f);
            }
            EXPECT_TRUE(PlayerPrefs::Default().GetBool(s.key, false));
            EXPECT_EQ(SpriteOf(d, s.image), s.onSprite);
        }
        std::filesystem::remove_all(dataDir);
    }
}

// Makes the store and the image disagree to see which one a press reads. Flipping the stored off
// gives on and level 0, while flipping the shown on would have given off and -80.
TEST(Options, TheStoredSwitchNotItsImageDecidesTheFlip) {
    ScreensDriver d;
    d.Frame();
    // The store says off while the image still shows on: a press turns the music on.
    PlayerPrefs::Default().SetBool("Music", false);
    const size_t before = d.records.size();
    Press("toggleMusicImageSwitch");
    const auto mixer = FieldsOf(d, "mixer", before);
    ASSERT_EQ(mixer.size(), 1u);
    EXPECT_EQ(mixer[0]["value"].get<float>(), 0.0f);
    EXPECT_TRUE(PlayerPrefs::Default().GetBool("Music", false));
    EXPECT_EQ(SpriteOf(d, "toggleMusicImage"), "musicIconOn");
}

TEST(Options, AtMostOnePanelIsOpenAndTheOpenOneTakesThePresses) {
    ScreensDriver d;
    d.Frame();
    Press("howToButton");
    EXPECT_TRUE(d.Active("howToWrapper"));
    // The open panel keeps the menu's buttons from the player.
    EXPECT_FALSE(PressButtonAsPlayer("privacySettingsButton").reached);
    EXPECT_FALSE(PressButtonAsPlayer("startButton").reached);
    // Called directly, since the open panel keeps a player from this button. It shows that opening
    // one panel closes the other even when no close button was used.
    d.Call("PrivacySettingsOpened");
    EXPECT_FALSE(d.ActiveSelf("howToWrapper"));
    EXPECT_TRUE(d.Active("privacySettingsWrapper"));
    d.Call("HowToOpened");
    EXPECT_TRUE(d.Active("howToWrapper"));
    EXPECT_FALSE(d.ActiveSelf("privacySettingsWrapper"));
    Press("howToCloseButton");
    EXPECT_FALSE(d.ActiveSelf("howToWrapper"));
    Press("privacySettingsButton");
    EXPECT_TRUE(d.Active("privacySettingsWrapper"));
    Press("privacySettingsCloseButton");
    EXPECT_FALSE(d.ActiveSelf("privacySettingsWrapper"));
}

TEST(Options, LeavingTheMenuClosesTheOpenPanel) {
    for (const char* leave : {"StartGameClicked", "ContinueGameClicked", "LogbookClicked"}) {
        SCOPED_TRACE(leave);
        ScreensDriver d;
        d.Frame();
        d.Call("PrivacySettingsOpened");
        d.Call(leave);
        // The menu goes away half a second into the transition, and the extra frame makes sure
        // that moment has passed. The panels are asked for their own switch, since hiding the menu
        // alone would hide them as well and leave them open for the next visit.
        d.RunSeconds(0.5 + ScreensDriver::kFrame);
        EXPECT_FALSE(d.ActiveSelf("howToWrapper"));
        EXPECT_FALSE(d.ActiveSelf("privacySettingsWrapper"));
        EXPECT_FALSE(d.Active("menuCanvas"));
    }
}

TEST(Options, DeletingTheDataWithdrawsTheOptInAndConfirmsInGreenOnRealTime) {
    ScreensDriver d({.seed = [](PlayerPrefs& prefs) { prefs.SetBool("USER_ANALYTICS_OPT_IN", true); }});
    d.Frame();
    Toggle& toggle = *d.Object("analyticsOptInToggle").GetComponent<Toggle>();
    // Switched on at start, which stores the same opt-in once more.
    EXPECT_TRUE(toggle.isOn());
    Press("privacySettingsButton");
    const Image& image = *d.Object("deleteDataButton").GetComponent<Image>();
    const Button& button = *d.Object("deleteDataButton").GetComponent<Button>();

    // The confirmation runs on real time: a time scale of 0 does not hold it.
    Time::SetTimeScale(0.0f);
    const double pressed = d.Now();
    const size_t before = d.records.size();
    Press("deleteDataButton");
    EXPECT_FALSE(toggle.isOn());
    EXPECT_FALSE(plix::PLIXAnalyticsController::Instance()->AnalyticsOptIn());
    // Read with a default of true, so a missing key fails: the withdrawal has to be stored as
    // false and not merely removed.
    EXPECT_FALSE(PlayerPrefs::Default().GetBool("USER_ANALYTICS_OPT_IN", true));
    std::vector<std::string> ops;
    for (const auto& a : FieldsOf(d, "analytics", before)) {
        ops.push_back(a["op"]);
    }
    // Collection stops first and the deletion is asked for after it.
    EXPECT_EQ(ops, (std::vector<std::string>{"stop", "delete"}));

    // Samples the colour along with the real time since the press, and checks afterwards. The
    // image is white up to 0.25 s, green for 2 s until 2.25 s, then white again. Samples within a
    // frame after each change are left unchecked, since the change may show in either of two
    // frames.
    std::vector<std::pair<double, glm::vec4>> seen;
    d.RunUntil([&] {
        seen.emplace_back(d.Now() - pressed, image.color());
        return d.Now() - pressed > 2.5;
    });
    for (const auto& [t, color] : seen) {
        SCOPED_TRACE(t);
        if (t < 0.25 - 1e-6) {
            EXPECT_EQ(color, kWhite);
        } else if (t >= 0.25 + ScreensDriver::kFrame && t < 2.25 - 1e-6) {
            EXPECT_EQ(color, kGreen);
        } else if (t >= 2.25 + ScreensDriver::kFrame) {
            EXPECT_EQ(color, kWhite);
        }
    }
    EXPECT_EQ(button.colors().normalColor, kWhite);
    // The time scale is static and does not belong to the driver, so the test puts it back itself.
    Time::SetTimeScale(1.0f);
}

TEST(Options, DeletingTwiceEndsWhiteWhenTheLaterConfirmationEnds) {
    ScreensDriver d;
    d.Frame();
    Press("privacySettingsButton");
    const Image& image = *d.Object("deleteDataButton").GetComponent<Image>();
    Press("deleteDataButton");
    d.RunSeconds(1.0);
    Press("deleteDataButton");
    // This brings the time to about 2.5 s after the first press, just past the end of the first
    // confirmation at 2.25 s. The further 0.8 s below lead to 3.3 s, past the end of the second at
    // 3.25 s.
    d.RunSeconds(1.5);
    // The first has ended and turned it white; the second turned it green at 1.25 s and ends at 3.25 s.
    EXPECT_EQ(image.color(), kWhite);
    d.RunSeconds(0.8);
    EXPECT_EQ(image.color(), kWhite);
    // Deleting while opted out still asks for the deletion, and stops nothing.
    std::vector<std::string> ops;
    for (const auto& a : FieldsOf(d, "analytics")) {
        ops.push_back(a["op"]);
    }
    EXPECT_EQ(std::count(ops.begin(), ops.end(), "delete"), 2);
    EXPECT_EQ(std::count(ops.begin(), ops.end(), "stop"), 0);
}

TEST(Options, TheAnalyticsToggleStoresAndStartsOrStopsCollection) {
    ScreensDriver d;
    d.Frame();
    Press("privacySettingsButton");
    // The collection calls, leaving out the events collected meanwhile.
    auto collection = [&](size_t from) {
        std::vector<std::string> ops;
        for (const auto& a : FieldsOf(d, "analytics", from)) {
            if (a["op"] != "event") {
                ops.push_back(a["op"]);
            }
        }
        return ops;
    };
    // Moved forward before the second flip as well, so each list holds the calls of a single flip.
    size_t before = d.records.size();
    EXPECT_EQ(FlipToggleAsPlayer("analyticsOptInToggle", true), "");
    EXPECT_TRUE(PlayerPrefs::Default().GetBool("USER_ANALYTICS_OPT_IN", false));
    EXPECT_EQ(collection(before), std::vector<std::string>{"start"});
    before = d.records.size();
    EXPECT_EQ(FlipToggleAsPlayer("analyticsOptInToggle", false), "");
    EXPECT_FALSE(PlayerPrefs::Default().GetBool("USER_ANALYTICS_OPT_IN", true));
    EXPECT_EQ(collection(before), std::vector<std::string>{"stop"});
    // Hidden with its panel, the toggle cannot be tapped.
    Press("privacySettingsCloseButton");
    EXPECT_NE(FlipToggleAsPlayer("analyticsOptInToggle", true), "");
    EXPECT_FALSE(PlayerPrefs::Default().GetBool("USER_ANALYTICS_OPT_IN", true));
}

TEST(Options, TheResolutionTextShowsTheScreenThenEachChosenSize) {
    ScreensDriver d({.display = {2400, 1080}});
    d.Frame();
    EXPECT_EQ(d.TextOf("resolutionText"), "1920 x 864");
    // Heights follow the display's shape, 1080 / 2400 = 0.45 of the width, with the fraction
    // dropped: 1024 gives 460.8 and shows as 460. After the display's full width the choice wraps
    // around to the smallest.
    const char* labels[] = {"2160 x 972", "2340 x 1053", "2400 x 1080", "1024 x 460", "1280 x 576"};
    for (const char* label : labels) {
        SCOPED_TRACE(label);
        Press("resolutionButton");
        EXPECT_EQ(d.TextOf("resolutionText"), label);
        const Record r = d.Last("resolution");
        EXPECT_EQ(std::to_string(r.fields["width"].get<int>()) + " x " +
                      std::to_string(r.fields["height"].get<int>()),
                  label);
    }
    // The store keeps the place in the list, counted from 0, and not the width. After five presses
    // the choice is 1280, the second width after 1024.
    EXPECT_EQ(PlayerPrefs::Default().GetInt("PLIX_Graphics_Resolution", -1), 1);
}

TEST(Options, TheResolutionTextFollowsTheDisplayInTheFrameItChangesSize) {
    ScreensDriver d({.display = {2400, 1080}});
    d.Frame();
    // Chooses 2160, a size other than the one shown at start. Otherwise the return at the end
    // could not be told from a fall back to the starting size.
    Press("resolutionButton");
    ASSERT_EQ(d.TextOf("resolutionText"), "2160 x 972");
    // A window made smaller than every listed width, then as large as before: the chosen width comes back.
    Screen::SetDisplay({1000, 450});
    d.Frame();
    EXPECT_EQ(d.TextOf("resolutionText"), "1000 x 450");
    Screen::SetDisplay({2400, 1080});
    d.Frame();
    EXPECT_EQ(d.TextOf("resolutionText"), "2160 x 972");
}

TEST(Options, TheServicesButtonsOpenTheClientsScreens) {
    ScreensDriver d;
    d.RunSeconds(0.1);
    // Leaves out what the services recorded while starting, so only the two presses are compared.
    const size_t before = d.records.size();
    Press("achievementsButton");
    Press("leaderboardButton");
    std::vector<std::string> ops;
    for (const auto& s : FieldsOf(d, "service", before)) {
        ops.push_back(s["op"]);
    }
    EXPECT_EQ(ops, (std::vector<std::string>{"showAchievements", "showLeaderboards"}));
}

TEST(Options, AMissAndABlockVibrateOnlyWhileTheSwitchIsOn) {
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "switch on" : "switch off");
        ScreensDriver d({.seed = [on](PlayerPrefs& prefs) {
            prefs.SetInt("UnlockedLevelIndex", 1);
            if (!on) {
                prefs.SetBool("Haptics", false);
            }
        }});
        d.Call("ContinueGameClicked");
        ASSERT_TRUE(d.RunUntil([] { return GameManager::Instance()->gameState == State::GAME; }));
        // Nothing has reached the captain yet: two presses are two misses, and the second blocks.
        d.Key(KeyCode::RightArrow);
        d.RunSeconds(0.2);
        d.Key(KeyCode::RightArrow);
        d.RunSeconds(0.2);
        ASSERT_TRUE(GameManager::Instance()->Blocked());
        const auto rumbles = FieldsOf(d, "haptics");
        if (!on) {
            EXPECT_TRUE(rumbles.empty());
            continue;
        }
        // Two presses make three rumbles: a short one for each miss, and a longer and stronger one
        // for the block that the second miss brings.
        ASSERT_EQ(rumbles.size(), 3u);
        EXPECT_FLOAT_EQ(rumbles[0]["seconds"].get<float>(), 0.08f);
        EXPECT_FLOAT_EQ(rumbles[1]["seconds"].get<float>(), 0.08f);
        EXPECT_FLOAT_EQ(rumbles[2]["seconds"].get<float>(), 0.45f);
        EXPECT_GT(rumbles[2]["strength"].get<float>(), rumbles[0]["strength"].get<float>());
    }
}

} // namespace
} // namespace bl::scenario
