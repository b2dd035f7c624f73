// The game-services client's own screens over the real game scene, opened from the menu's buttons as a
// player would, and a retry from a level's end while the game's clock stands still.
#include "ScreensDriver.h"
#include "ServicesSupport.h"
#include "engine/scene/RectTransform.h"
#include "engine/services/GameServicesClient.h"
#include "engine/ui/UIAutomation.h"
#include "game/GameManager.h"

namespace bl::scenario {
namespace {

using game::GameManager;
using services::GameServicesClient;
using services::GameServicesScreen;
using services::SignInBehaviour;
using State = GameManager::GameState;

// Index i in this list, in kAchievementNames and in a case's unlocked flags all mean row i on the
// screen, so the three must keep the same order and length. "CaptainVolm" at index 3, for
// instance, is the row that reads "Captain Volm".
const std::vector<std::string> kAchievementIds = {"Tipsy", "Hammered", "Wasted", "CaptainVolm",
                                                  "BeattheGame"};
const std::vector<std::string> kAchievementNames = {"Tipsy", "Hammered", "Wasted", "Captain Volm",
                                                    "Beat the Game"};

// A data folder holding the client's file as a previous run left it.
struct ServicesFolder : TempFolder {
    // The base empties and recreates the folder first, so the file written here is the only thing
    // in it. With an empty servicesJson no file is written at all, which stands for a first
    // launch.
    explicit ServicesFolder(const std::string& name, const std::string& servicesJson = "")
        : TempFolder("screens-" + name) {
        if (!servicesJson.empty()) {
            Write(GameServicesClient::kFileName, servicesJson);
        }
    }
};

// A failed ASSERT leaves only this helper, not the test that called it, so callers assert on the
// screen's state afterwards.
void Press(const std::string& button) {
    const PlayerPress press = PressButtonAsPlayer(button);
    ASSERT_TRUE(press.acted) << button << ": " << press.message;
}

// Row(2, "Tick") gives "achievementRow2Tick"; i counts from 0.
std::string Row(int i, const char* part) {
    return "achievementRow" + std::to_string(i) + part;
}

// Each case starts the game on a stored file, opens the screen with a real press, compares all
// five rows, then closes it and checks that the menu takes presses again.
TEST(ServicesScreens, TheAchievementsScreenListsEveryAchievementWithItsStateOverTheMenu) {
    struct Case {
        const char* name;
        const char* stored; // the client's achievements array
        std::vector<bool> unlocked;
        const char* summary;
    };
    // The "two" case stores its ids out of row order on purpose: "Wasted" then "Tipsy" must still
    // light rows 2 and 0, so rows follow the fixed list and not the order in the file.
    const Case cases[] = {
        {"none", "[]", {false, false, false, false, false}, "0 OF 5 UNLOCKED"},
        {"two", R"(["Wasted", "Tipsy"])", {true, false, true, false, false}, "2 OF 5 UNLOCKED"},
        {"all",
         R"(["Tipsy", "Hammered", "Wasted", "CaptainVolm", "BeattheGame"])",
         {true, true, true, true, true},
         "5 OF 5 UNLOCKED"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is declared before the driver: the file is there when the game starts, and
        // the folder is removed only after the driver has gone.
        ServicesFolder folder(c.name, std::string(R"({"format": 1, "leaderboards": {}, "achievements": )") +
                                          c.stored + "}");
        ScreensDriver d({.dataDir = folder.path});
        d.RunSeconds(0.1);
        ASSERT_FALSE(d.ActiveSelf("achievementsScreenCanvas"));
        Press("achievementsButton");
        d.Frame();
        ASSERT_TRUE(d.Active("achievementsScreenCanvas"));
        EXPECT_FALSE(d.Active("leaderboardsScreenCanvas"));
        EXPECT_TRUE(d.Active("menuCanvas")) << "the screen lies over the menu";
        EXPECT_FALSE(d.Active("achievementsSignedOut"));
        EXPECT_EQ(d.TextOf("achievementsSummaryText"), c.summary);
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(kAchievementIds[static_cast<size_t>(i)]);
            const bool on = c.unlocked[static_cast<size_t>(i)];
            EXPECT_EQ(d.TextOf(Row(i, "Name")), kAchievementNames[static_cast<size_t>(i)]);
            EXPECT_EQ(d.TextOf(Row(i, "State")), on ? "UNLOCKED" : "LOCKED");
            EXPECT_EQ(d.Active(Row(i, "Tick")), on);
            EXPECT_EQ(d.Active(Row(i, "Lock")), !on);
        }
        // Modal: the menu's buttons behind it take no press.
        EXPECT_FALSE(PressButtonAsPlayer("leaderboardButton").reached);
        EXPECT_FALSE(PressButtonAsPlayer("continueButton").reached);

        Press("achievementsScreenCloseButton");
        // No frame runs between the press and this check, so closing has to happen inside the
        // press itself and not on the next update.
        EXPECT_FALSE(d.ActiveSelf("achievementsScreenCanvas")) << "closed in the frame of the press";
        EXPECT_EQ(GameServicesClient::Default().OpenScreen(), GameServicesScreen::None);
        d.Frame();
        EXPECT_FALSE(d.ActiveSelf("achievementsScreenCanvas"));
        // This is a real press, the same call that Press makes, so it comes last: nothing after it
        // depends on which screen is open.
        EXPECT_TRUE(PressButtonAsPlayer("leaderboardButton").reached);
    }
}

TEST(ServicesScreens, TheLeaderboardsScreenShowsTheBestLevelAndRankOneOfOneOnTheDevice) {
    struct Case {
        const char* name;
        const char* stored; // the client's leaderboards object
        const char* best;
        // True when a score is stored. It also decides whether the first top row is shown and
        // whether the score texts are compared.
        bool caption;
        const char* rank;
    };
    // The stored score is a level index counted from 0, while the screen counts from 1: 2 reads
    // "Level 3" and 15 reads "Level 16". A stored 0 is therefore a real score, and only a missing
    // entry means no score yet.
    const Case cases[] = {
        {"no score", "{}", "NO SCORE YET", false, "-"},
        {"level 1 finished", R"({"Highscore": 0})", "Level 1", true, "#1 of 1"},
        {"level 3 finished", R"({"Highscore": 2})", "Level 3", true, "#1 of 1"},
        {"the last one", R"({"Highscore": 15})", "Level 16", true, "#1 of 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServicesFolder folder(std::string("lb-") + c.name,
                              std::string(R"({"format": 1, "achievements": [], "leaderboards": )") +
                                  c.stored + "}");
        ScreensDriver d({.dataDir = folder.path});
        d.RunSeconds(0.1);
        Press("leaderboardButton");
        d.Frame();
        ASSERT_TRUE(d.Active("leaderboardsScreenCanvas"));
        EXPECT_FALSE(d.Active("achievementsScreenCanvas"));
        EXPECT_EQ(d.TextOf("leaderboardRow0Name"), "Highscore");
        EXPECT_EQ(d.TextOf("leaderboardRow0Best"), c.best);
        EXPECT_EQ(d.Active("leaderboardRow0Caption"), c.caption);
        EXPECT_EQ(d.TextOf("leaderboardAllTimeText"), c.rank);
        EXPECT_EQ(d.TextOf("leaderboardWeekText"), c.rank);
        EXPECT_EQ(d.Active("leaderboardTop0"), c.caption);
        // The row's three columns stand side by side: a long rank or level never runs into the next.
        const char* columns[] = {"leaderboardRow0Name", "leaderboardAllTimeText", "leaderboardWeekText",
                                 "leaderboardRow0Best"};
        // Starts at 1 because each column is compared with the one to its left; four names give
        // three comparisons.
        for (size_t k = 1; k < std::size(columns); ++k) {
            const auto rectOf = [&](const char* name) {
                // Elements 0 and 2 of the sampled rect are its left and right edges. The cast to a
                // reference throws if the object has no RectTransform.
                return RectSample(dynamic_cast<RectTransform&>(d.Object(name).transform()))["rect"];
            };
            // Edges that just touch are accepted; only an overlap fails.
            EXPECT_LE(rectOf(columns[k - 1])[2].get<float>(), rectOf(columns[k])[0].get<float>())
                << columns[k - 1] << " runs into " << columns[k];
        }
        EXPECT_FALSE(d.Active("leaderboardTop1"));
        if (c.caption) {
            EXPECT_EQ(d.TextOf("leaderboardTop0Score"), c.best);
            EXPECT_EQ(d.TextOf("leaderboardAround0Score"), c.best);
        }
        EXPECT_FALSE(PressButtonAsPlayer("achievementsButton").reached);
        Press("leaderboardsScreenCloseButton");
        EXPECT_FALSE(d.ActiveSelf("leaderboardsScreenCanvas"));
    }
}

// The object names that let one test body run on both screens. While a screen is open, either its
// list or its signed-out notice shows, never both.
struct Screen {
    const char* button;
    const char* canvas;
    const char* list;
    const char* signedOut;
};
const Screen kScreens[] = {
    {"achievementsButton", "achievementsScreenCanvas", "achievementsList", "achievementsSignedOut"},
    {"leaderboardButton", "leaderboardsScreenCanvas", "leaderboardsList", "leaderboardsSignedOut"},
};

TEST(ServicesScreens, SignedOutAScreenSaysSoAndFillsItselfWhenTheSignInEnds) {
    for (const Screen& s : kScreens) {
        SCOPED_TRACE(s.canvas);
        ScreensDriver d({.signIn = {SignInBehaviour::Kind::After, 2.0}});
        // At 0.5 s the sign-in set for 2.0 s is still pending, so the screen opens signed out; the
        // wait further down has about 1.5 s left to cover.
        d.RunSeconds(0.5);
        Press(s.button);
        d.Frame();
        ASSERT_TRUE(d.Active(s.canvas));
        EXPECT_TRUE(d.Active(s.signedOut));
        EXPECT_FALSE(d.Active(s.list));
        // The start-up sign-in ends at 2 s of real time; the open screen follows without reopening.
        ASSERT_TRUE(d.RunUntil([] { return GameServicesClient::Default().IsSignedIn(); }, 3.0));
        // Gives the open screen a frame to react after the client reports the sign-in.
        d.Frame();
        EXPECT_TRUE(d.Active(s.canvas));
        EXPECT_FALSE(d.Active(s.signedOut));
        EXPECT_TRUE(d.Active(s.list));
    }
}

TEST(ServicesScreens, EscapeAndBackCloseTheOpenScreenAndLeaveTheMenuAsItWas) {
    // Two keys on two screens make four runs, each with a fresh driver so that no state carries
    // over.
    for (const KeyCode key : {KeyCode::Escape, KeyCode::Back}) {
        for (const Screen& s : kScreens) {
            SCOPED_TRACE(std::string(s.canvas) + (key == KeyCode::Escape ? " escape" : " back"));
            ScreensDriver d;
            d.RunSeconds(0.1);
            Press(s.button);
            d.Frame();
            ASSERT_TRUE(d.Active(s.canvas));
            d.Key(key);
            EXPECT_FALSE(d.ActiveSelf(s.canvas));
            EXPECT_EQ(GameServicesClient::Default().OpenScreen(), GameServicesScreen::None);
            // The key that closes the screen must not act on the menu behind it as well.
            EXPECT_EQ(GameManager::Instance()->gameState, State::MENU);
            EXPECT_TRUE(d.Active("menuCanvas"));
            EXPECT_TRUE(PressButtonAsPlayer(s.button).reached);
        }
    }
}

// A pause is possible only in play and the next play begins over 8 s after a level's end, so the game
// itself never stands still inside a retry's 5 s; here its clock is held at time scale 0 as a pause does.
TEST(ServicesScreens, ARetryFromALevelsEndLandsOnRealTimeWhileTheGamesClockStandsStill) {
    // 95 s puts the sign-in after the level's end, so the results first meet a signed-out client
    // and have to be retried. The assert below guards that order.
    ScreensDriver d({.signIn = {SignInBehaviour::Kind::After, 95.0}});
    d.Frame();
    d.Call("ContinueGameClicked");
    d.PlayPerfectly();
    ASSERT_TRUE(d.RunUntil([] { return GameManager::Instance()->gameState == State::FINISHED; }));
    // Keeps the bot from acting during the seconds measured next.
    d.StopBot();
    const double finishedAt = d.Now();
    ASSERT_FALSE(GameServicesClient::Default().IsSignedIn())
        << "the level ended after the sign-in; lengthen it";
    Time::SetTimeScale(0.0f);
    const double gameTime = Time::time();
    // One second more than the 5 s retry delay. A retry timed on the game's clock would never come
    // due here, as that clock does not advance at scale 0.
    d.RunSeconds(6.0);
    EXPECT_EQ(Time::time(), gameTime) << "the game's clock moved";

    std::vector<std::pair<double, std::string>> sent;
    // The records are not filtered by time, so an attempt sent before the level's end would also
    // be counted and break the total of two.
    for (const Record& r : d.Of("service")) {
        const std::string op = r.fields["op"];
        if (op == "unlockAchievement" || op == "submitScore") {
            sent.emplace_back(r.t - finishedAt, op);
        }
    }
    // Without this an empty list would pass, as the loop below would check nothing.
    ASSERT_EQ(sent.size(), 2u);
    for (const auto& [after, op] : sent) {
        SCOPED_TRACE(op);
        // A timer is only noticed on a frame, so the retry may land up to one frame away from 5 s;
        // the 1e-9 absorbs rounding in the summed frame times.
        EXPECT_NEAR(after, 5.0, ScreensDriver::kFrame + 1e-9);
    }
    // The scale is static state, not the driver's own, so it is put back to normal speed before
    // the test ends.
    Time::SetTimeScale(1.0f);
}

} // namespace
} // namespace bl::scenario
