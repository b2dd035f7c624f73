#include "ServicesTestSupport.h"

#include "engine/core/Log.h"
#include "engine/services/GameServicesClient.h"

#include <cerrno>

namespace bl::test {
namespace {

using services::GameServicesCatalog;
using services::GameServicesClient;
using services::SignInBehaviour;

GameServicesCatalog Catalog() {
    return {{{"Highscore", "Highscore"}}, {{"Tipsy", "Tipsy"}, {"Hammered", "Hammered"}, {"Wasted", "Wasted"}}};
}

class GameServices : public ::testing::Test {
protected:
    std::unique_ptr<GameServicesClient> Open(SignInBehaviour signIn = {}) {
        return std::make_unique<GameServicesClient>(fs.Folder(), Catalog(), signIn, fs, [this] { return now; });
    }
    static std::vector<std::string> Unlocked(GameServicesClient& client) {
        std::vector<std::string> ids;
        for (const auto& row : client.Achievements()) {
            if (row.unlocked) {
                ids.push_back(row.id);
            }
        }
        return ids;
    }

    SimulatedPrefsFileSystem fs{"/data"};
    double now = 0.0;
};

TEST(SignInBehaviourParse, AcceptsTheThreeModesAndRejectsTheRest) {
    struct Case {
        const char* text;
        bool ok;
        SignInBehaviour::Kind kind;
        double seconds;
    };
    const Case cases[] = {
        {"signed-in", true, SignInBehaviour::Kind::Immediately, 0},
        {"never", true, SignInBehaviour::Kind::Never, 0},
        {"signs-in-after=3", true, SignInBehaviour::Kind::After, 3},
        {"signs-in-after=0.5", true, SignInBehaviour::Kind::After, 0.5},
        {"signs-in-after=0", true, SignInBehaviour::Kind::After, 0},
        {"signs-in-after=", false, {}, 0},
        {"signs-in-after=-1", false, {}, 0},
        {"signs-in-after=3s", false, {}, 0},
        {"signs-in-after=nan", false, {}, 0},
        {"signs-in-after=inf", false, {}, 0},
        {"Signed-In", false, {}, 0},
        {"", false, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = SignInBehaviour::Parse(c.text);
        ASSERT_EQ(parsed.has_value(), c.ok);
        if (c.ok) {
            EXPECT_EQ(parsed->kind, c.kind);
            EXPECT_DOUBLE_EQ(parsed->seconds, c.seconds);
        }
    }
}

TEST_F(GameServices, SignInEndsAsConfigured) {
    struct Case {
        const char* mode;
        double askAt;
        bool signedIn;
    };
    const Case cases[] = {
        {"signed-in", 0.0, true},          {"signs-in-after=3", 2.99, false}, {"signs-in-after=3", 3.0, true},
        {"never", 10000.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " at " + std::to_string(c.askAt));
        now = 0.0;
        auto client = Open(*SignInBehaviour::Parse(c.mode));
        EXPECT_FALSE(client->IsSignedIn()) << "signed in before any sign-in began";
        client->BeginSignIn();
        now = c.askAt;
        EXPECT_EQ(client->IsSignedIn(), c.signedIn);
    }
}

TEST_F(GameServices, ALaterSignInDoesNotPostponeOneUnderWay) {
    auto client = Open({SignInBehaviour::Kind::After, 3.0});
    client->BeginSignIn();
    now = 2.0;
    client->BeginSignIn();
    now = 3.0;
    EXPECT_TRUE(client->IsSignedIn());
}

TEST_F(GameServices, PollReportsTheEndOfASignInOnce) {
    TraceCapture trace;
    auto client = Open({SignInBehaviour::Kind::After, 1.0});
    client->BeginSignIn();
    client->Poll();
    now = 1.0;
    client->Poll();
    client->Poll();
    EXPECT_EQ(trace.Ops("service"), (std::vector<std::string>{"signIn begin", "signIn signed-in"}));
}

TEST_F(GameServices, NothingIsTakenWhileSignedOut) {
    LogCapture log;
    auto client = Open({SignInBehaviour::Kind::Never, 0});
    client->BeginSignIn();
    client->SubmitScore(7, "Highscore");
    client->UnlockAchievement("Tipsy");
    EXPECT_EQ(log.Count("not signed in"), 2);
    EXPECT_FALSE(fs.FileBytes(GameServicesClient::kFileName));
    EXPECT_TRUE(client->Achievements().empty());
    EXPECT_TRUE(client->Leaderboards().empty());
}

TEST_F(GameServices, LeaderboardKeepsTheBestAndAchievementsStayUnlockedAcrossRuns) {
    {
        auto client = Open();
        client->BeginSignIn();
        client->SubmitScore(4, "Highscore");
        client->SubmitScore(9, "Highscore");
        client->SubmitScore(2, "Highscore");
        client->UnlockAchievement("Hammered");
        client->UnlockAchievement("Hammered");
    }
    auto client = Open();
    client->BeginSignIn();
    const auto boards = client->Leaderboards();
    ASSERT_EQ(boards.size(), 1u);
    EXPECT_EQ(boards[0].best, 9);
    EXPECT_EQ(Unlocked(*client), (std::vector<std::string>{"Hammered"}));
    // The screen lists every achievement of the catalogue in order.
    const auto rows = client->Achievements();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].name, "Tipsy");
    EXPECT_FALSE(rows[0].unlocked);
}

TEST_F(GameServices, UnknownIdentifiersAreRefusedWithALogLine) {
    LogCapture log;
    auto client = Open();
    client->BeginSignIn();
    client->SubmitScore(1, "Lowscore");
    client->UnlockAchievement("Sober");
    EXPECT_EQ(log.Count("no leaderboard 'Lowscore'"), 1);
    EXPECT_EQ(log.Count("no achievement 'Sober'"), 1);
    EXPECT_TRUE(Unlocked(*client).empty());
    EXPECT_FALSE(client->Leaderboards()[0].best);
}

TEST_F(GameServices, ScreensShowTheirRowsAndSaySignedOutOtherwise) {
    TraceCapture trace;
    auto client = Open({SignInBehaviour::Kind::After, 5.0});
    client->ShowAchievements();
    EXPECT_EQ(client->OpenScreen(), services::GameServicesScreen::Achievements);
    client->BeginSignIn();
    now = 5.0;
    client->UnlockAchievement("Wasted");
    client->SubmitScore(12, "Highscore");
    client->ShowLeaderboards();
    EXPECT_EQ(client->OpenScreen(), services::GameServicesScreen::Leaderboards);
    client->ShowAchievements();
    client->CloseScreen();
    EXPECT_EQ(client->OpenScreen(), services::GameServicesScreen::None);
    EXPECT_EQ(trace.Ops("service"),
              (std::vector<std::string>{
                  "showAchievements signed-out", "signIn begin", "unlockAchievement Wasted",
                  R"(submitScore {"leaderboard":"Highscore","score":12})",
                  R"(showLeaderboards [{"best":12,"name":"Highscore"}])",
                  R"(showAchievements [{"name":"Tipsy","unlocked":false},{"name":"Hammered","unlocked":false},{"name":"Wasted","unlocked":true}])",
              }));
}

TEST_F(GameServices, AFileThatIsNotOursIsMovedAsideAndReplaced) {
    const char* bad[] = {"not json", "[1,2]", R"({"format":1,"leaderboards":{"Highscore":"9"},"achievements":[]})",
                         R"({"format":2,"leaderboards":{},"achievements":[]})",
                         R"({"format":1,"leaderboards":{"Highscore":18446744073709551615},"achievements":[]})"};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        SimulatedPrefsFileSystem local("/data");
        PutText(local, GameServicesClient::kFileName, text);
        LogCapture log;
        GameServicesClient client(local.Folder(), Catalog(), {}, local, [] { return 0.0; });
        EXPECT_EQ(log.Count("moved aside as game-services.json.corrupt-1"), 1);
        EXPECT_EQ(Text(local.FileBytes("game-services.json.corrupt-1")), text);
        client.BeginSignIn();
        client.UnlockAchievement("Tipsy");
        EXPECT_EQ(FileJson(local, GameServicesClient::kFileName)["achievements"], nlohmann::json::array({"Tipsy"}));
    }
}

TEST_F(GameServices, AFailedWriteKeepsEverythingForTheNextOne) {
    LogCapture log;
    auto client = Open();
    client->BeginSignIn();
    fs.FailNext(SimulatedPrefsFileSystem::Step::Write, ENOSPC);
    client->UnlockAchievement("Tipsy");
    EXPECT_EQ(log.Count("failed (No space left on device)"), 1);
    EXPECT_FALSE(fs.FileBytes(GameServicesClient::kFileName));
    EXPECT_FALSE(fs.FileBytes("game-services.json.tmp")) << "a half-written temporary file was left";
    client->UnlockAchievement("Wasted");
    EXPECT_EQ(FileJson(fs, GameServicesClient::kFileName)["achievements"],
              nlohmann::json::array({"Tipsy", "Wasted"}));
}

TEST_F(GameServices, APowerCutDuringASaveLeavesTheOldFileOrTheNewOne) {
    // A save is remove temp, create, write, flush, rename, flush folder: cut the power after each.
    for (int steps = 0; steps <= 6; ++steps) {
        SCOPED_TRACE(steps);
        SimulatedPrefsFileSystem local("/data");
        {
            GameServicesClient client(local.Folder(), Catalog(), {}, local, [] { return 0.0; });
            client.BeginSignIn();
            client.UnlockAchievement("Tipsy");
            local.CutPowerAfter(steps, ~0u);
            client.UnlockAchievement("Wasted");
        }
        local.Restart();
        LogCapture log;
        GameServicesClient reopened(local.Folder(), Catalog(), {}, local, [] { return 0.0; });
        EXPECT_EQ(log.Count("moved aside"), 0);
        reopened.BeginSignIn();
        const auto unlocked = Unlocked(reopened);
        EXPECT_TRUE(unlocked == std::vector<std::string>({"Tipsy"}) ||
                    unlocked == std::vector<std::string>({"Tipsy", "Wasted"}));
    }
}

} // namespace
} // namespace bl::test
