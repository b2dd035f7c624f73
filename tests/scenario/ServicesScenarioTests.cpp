// The services end to end through the command-line runner, with the real scenes: a finished level's
// achievement and score under each way a sign-in can go, the first launch's consent, and what an opt-out
// or a deletion leaves of the analytics queue on disk.
#include "ScenarioSupport.h"
#include "ScreensDriver.h"
#include "ServicesSupport.h"
#include "engine/core/Application.h"
#include "engine/services/AnalyticsService.h"
#include "engine/services/GameServicesClient.h"

#include <fstream>
#include <iterator>

namespace bl::scenario {
namespace {

using services::AnalyticsService;
using services::GameServicesClient;

// The spacing of frames at 60 per second. The checks on delayed events allow this much plus 1e-6,
// because a delay can only be seen to end on a frame, up to one frame late, and the times are sums
// of rounded steps.
constexpr double kFrame = 1.0 / 60.0;

// The counter is a function static, so numbers run on across every test in the process and show
// the order in which lines were built, not their place in a script or their time. A line made for
// a case table has a lower number than the script lines built after it.
app::InputLine Line(double seconds, std::string action, std::vector<std::string> args = {}) {
    static int lineNumber = 0;
    return {seconds, std::move(action), std::move(args), ++lineNumber};
}

// Tracing has to be on, since the helpers below read nothing but trace records. The run ends by
// time unless the caller replaces `until`.
app::SimOptions Options(const TempFolder& folder, double untilSeconds) {
    app::SimOptions o;
    o.trace = true;
    o.dataDir = folder.path;
    o.until.kind = app::UntilKind::Seconds;
    o.until.seconds = untilSeconds;
    return o;
}

// `services` is passed on as text; the tests here use "signed-in", "never" and "signs-in-after="
// followed by seconds.
app::SimOptions PerfectFirstLevel(const TempFolder& folder, const std::string& services,
                                  double untilSeconds) {
    app::SimOptions o = Options(folder, untilSeconds);
    o.level = 1;
    o.bot.perfect = true;
    o.services = services;
    return o;
}

// What reached the client: "Tipsy", "score 0", with the time it did.
std::vector<std::pair<double, std::string>> Sent(const SimRun& run) {
    // Entries keep the order of the trace, so comparing the whole list also checks that the
    // achievement went before the score.
    std::vector<std::pair<double, std::string>> out;
    for (const auto& r : run.Of("service")) {
        if (r["op"] == "unlockAchievement") {
            out.emplace_back(r["t"].get<double>(), r["arg"].get<std::string>());
        } else if (r["op"] == "submitScore") {
            // A wrong leaderboard is reported without stopping, and the entry is still listed, so
            // the caller's own comparison goes ahead.
            EXPECT_EQ(r["arg"]["leaderboard"], "Highscore");
            out.emplace_back(r["t"].get<double>(), "score " + r["arg"]["score"].dump());
        }
    }
    return out;
}

std::vector<double> SignInsBegun(const SimRun& run) {
    std::vector<double> out;
    for (const auto& r : run.Of("service", "op", "signIn")) {
        // Only the start of an attempt counts. A signIn record with another argument, such as an
        // outcome, would otherwise look like a second attempt.
        if (r["arg"] == "begin") {
            out.push_back(r["t"].get<double>());
        }
    }
    return out;
}

// Repeats are kept, so a scene opened twice appears twice and the list can be compared as a path.
std::vector<std::string> Scenes(const SimRun& run) {
    std::vector<std::string> out;
    for (const auto& r : run.Of("scene")) {
        out.push_back(r["name"]);
    }
    return out;
}

/// The last value the run stored under `key`, or null.
nlohmann::json Stored(const SimRun& run, const std::string& key) {
    // Null is not equal to false, so a test that expects false also proves that the key was
    // written during this run.
    const auto sets = run.Of("prefs", "key", key);
    return sets.empty() ? nlohmann::json() : sets.back()["value"];
}

// When the first level, played perfectly, ends, and when the start-up sign-in began; the same in every
// run, whatever the services do.
struct FirstLevelTimes {
    double signInBegun = 0.0;
    double finished = 0.0;
};
// The static is filled on the first call only, so the long run happens at most once per process
// and later callers share its times.
const FirstLevelTimes& FirstLevel() {
    static const FirstLevelTimes times = [] {
        TempFolder folder("first-level");
        // The run goes on to its time limit, which has to lie beyond the level's end for an
        // onFinished record to exist.
        const SimRun run = RunSim(PerfectFirstLevel(folder, "signed-in", 900.0));
        // `at(0)` throws when no sign-in was recorded, so a missing start-up sign-in cannot pass
        // as a time.
        return FirstLevelTimes{SignInsBegun(run).at(0), run.FirstTime("event", "name", "onFinished")};
    }();
    return times;
}

TEST(ServicesEndToEnd, SignedInALevelsEndUnlocksAndSubmitsInItsFrameAndTheNextLaunchShowsBoth) {
    TempFolder folder("signed-in");
    app::SimOptions o = PerfectFirstLevel(folder, "signed-in", 0.0);
    // This replaces the time limit, so the 0.0 passed above plays no part.
    o.until.kind = app::UntilKind::Buttons;
    const SimRun run = RunSim(o);
    const double finished = run.FirstTime("event", "name", "onFinished");
    ASSERT_GT(finished, 0.0);
    // The times are compared exactly: both values must carry the same time as onFinished, with no
    // frame in between.
    EXPECT_EQ(Sent(run),
              (std::vector<std::pair<double, std::string>>{{finished, "Tipsy"}, {finished, "score 0"}}));
    EXPECT_EQ(SignInsBegun(run).size(), 1u) << "only the start-up signs in";

    std::ifstream file(folder.path / GameServicesClient::kFileName);
    // With exceptions turned off, a missing or damaged file gives a discarded value, which the
    // check for an object then catches.
    const nlohmann::json kept = nlohmann::json::parse(file, nullptr, false);
    ASSERT_TRUE(kept.is_object());
    EXPECT_EQ(kept["leaderboards"], (nlohmann::json{{"Highscore", 0}}));
    EXPECT_EQ(kept["achievements"], (nlohmann::json{"Tipsy"}));

    // Given a data folder, the driver does not delete it, so it reads what the run above left
    // there and the TempFolder remains its owner.
    ScreensDriver d({.dataDir = folder.path});
    d.RunSeconds(0.1);
    ASSERT_TRUE(PressButtonAsPlayer("achievementsButton").acted);
    d.Frame();
    EXPECT_EQ(d.TextOf("achievementRow0State"), "UNLOCKED");
    EXPECT_EQ(d.TextOf("achievementRow1State"), "LOCKED");
    EXPECT_EQ(d.TextOf("achievementsSummaryText"), "1 OF 5 UNLOCKED");
    ASSERT_TRUE(PressButtonAsPlayer("achievementsScreenCloseButton").acted);
    ASSERT_TRUE(PressButtonAsPlayer("leaderboardButton").acted);
    d.Frame();
    // The score is the level's index from zero, so the stored 0 is shown as "Level 1".
    EXPECT_EQ(d.TextOf("leaderboardRow0Best"), "Level 1");
}

TEST(ServicesEndToEnd, SignedOutALevelsEndSignsInForEachValueAndRetriesEachOnceFiveSecondsLater) {
    const FirstLevelTimes& level = FirstLevel();
    ASSERT_GT(level.finished, 10.0);
    struct Case {
        const char* name;
        std::string services;
        bool sent;
    };
    // The start-up sign-in is the one that ends: a later one never ends sooner.
    const auto signsInAt = [&](double afterTheEnd) {
        // The option counts from the start of the sign-in, not from the level's end. If the
        // sign-in began at 1 s and the level ended at 101 s, an argument of 2.0 gives 102, and the
        // sign-in ends at 103 s.
        return "signs-in-after=" + std::to_string(level.finished + afterTheEnd - level.signInBegun);
    };
    // The cases lie on both sides of the single retry at 5 s: 2 and 4.9 are in time for it, while
    // 6 comes after both values have been dropped.
    const Case cases[] = {
        {"signs in 2 s after the level's end", signsInAt(2.0), true},
        {"signs in 4.9 s after the level's end", signsInAt(4.9), true},
        {"signs in 6 s after the level's end", signsInAt(6.0), false},
        {"never signs in", "never", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder("signed-out");
        // Twenty seconds leave 15 after the retry, enough for a late or repeated send to show up.
        const SimRun run = RunSim(PerfectFirstLevel(folder, c.services, level.finished + 20.0));
        // All expected times come from the shared run, so the rest means nothing unless this run
        // ends the level at the very same moment.
        ASSERT_DOUBLE_EQ(run.FirstTime("event", "name", "onFinished"), level.finished);

        // The achievement and the score each begin a sign-in at once.
        EXPECT_EQ(SignInsBegun(run),
                  (std::vector<double>{level.signInBegun, level.finished, level.finished}));
        const auto sent = Sent(run);
        if (c.sent) {
            ASSERT_EQ(sent.size(), 2u);
            EXPECT_EQ(sent[0].second, "Tipsy");
            EXPECT_EQ(sent[1].second, "score 0");
            for (const auto& [t, what] : sent) {
                EXPECT_NEAR(t, level.finished + 5.0, kFrame + 1e-6) << what;
            }
        } else {
            EXPECT_TRUE(sent.empty()) << "a dropped value was sent later, or retried more than once";
        }
        // This matters most in the 6 s case: it shows that the sign-in did succeed and the values
        // still stayed unsent.
        if (c.services != "never") {
            EXPECT_FALSE(run.Of("service", "arg", "signed-in").empty())
                << "the sign-in should have ended in the run";
        }
        // The level's own result never waits for the services.
        EXPECT_EQ(run.summary()["unlockedLevelIndex"], 1);
        EXPECT_EQ(run.summary()["best"], 100);
        EXPECT_EQ(!folder.FilesStartingWith(GameServicesClient::kFileName).empty(), c.sent)
            << "the client's file holds what was sent, and nothing else is written";
    }
}

TEST(ConsentEndToEnd, AFirstLaunchAsksAfterTheLoaderAndAcceptingStoresTheChoiceAndLeadsToTheGame) {
    for (const bool optIn : {true, false}) {
        SCOPED_TRACE(optIn ? "analytics on" : "analytics off");
        TempFolder folder(optIn ? "accept-on" : "accept-off");
        app::SimOptions first = Options(folder, 20.0);
        first.fromStart = true;
        if (optIn) {
            // The line falls between the policy screen's opening, after 6 s, and the accept at
            // 7.5. Without an opt-in no toggle is sent, yet false is expected in the store, so
            // accepting must write the choice by itself.
            first.input.push_back(Line(7.0, "toggle", {"analyticsOptInToggle", "on"}));
        }
        first.input.push_back(Line(7.5, "AcceptButtonClicked"));
        const SimRun run = RunSim(first);

        EXPECT_EQ(Scenes(run), (std::vector<std::string>{"Preloader", "PrivacyPolicy", "Preloader", "Game"}));
        EXPECT_GE(run.FirstTime("scene", "name", "PrivacyPolicy"), 6.0)
            << "the loader's fades and hold take 6 s";
        EXPECT_EQ(Stored(run, "USER_PRIVACY_POLICY_ACCEPTED"), true);
        EXPECT_EQ(Stored(run, "USER_ANALYTICS_OPT_IN"), optIn);
        EXPECT_EQ(run.Of("analytics", "op", "start").empty(), !optIn);
        EXPECT_EQ(folder.FilesStartingWith(AnalyticsService::kQueueFileName).empty(), !optIn);

        // A later launch goes from the loader straight to the game, and restarts collection only after an
        // opt-in.
        app::SimOptions later = Options(folder, 10.0);
        later.fromStart = true;
        const SimRun next = RunSim(later);
        EXPECT_EQ(Scenes(next), (std::vector<std::string>{"Preloader", "Game"}));
        EXPECT_EQ(next.Of("analytics", "op", "start").empty(), !optIn);
    }
}

TEST(ConsentEndToEnd, QuittingStoresTheRefusalQuitsHalfASecondLaterAndTheNextLaunchAsksAgain) {
    TempFolder folder("quit");
    app::SimOptions first = Options(folder, 30.0);
    first.fromStart = true;
    first.input.push_back(Line(7.0, "QuitButtonClicked"));
    const SimRun run = RunSim(first);
    EXPECT_EQ(Stored(run, "USER_PRIVACY_POLICY_ACCEPTED"), false);
    EXPECT_DOUBLE_EQ(run.Of("prefs", "key", "USER_PRIVACY_POLICY_ACCEPTED").at(0)["t"].get<double>(), 7.0);
    const auto quits = run.Of("quit");
    // The 30 s limit lies far beyond the expected quit, so a late or second one would be recorded
    // too.
    ASSERT_EQ(quits.size(), 1u);
    EXPECT_NEAR(quits[0]["t"].get<double>(), 7.5, kFrame + 1e-6);
    EXPECT_EQ(Scenes(run), (std::vector<std::string>{"Preloader", "PrivacyPolicy"}));
    // The quit ended that process; the next launch is a new one.
    Application::Reset();

    app::SimOptions later = Options(folder, 10.0);
    later.fromStart = true;
    EXPECT_EQ(Scenes(RunSim(later)), (std::vector<std::string>{"Preloader", "PrivacyPolicy"}));
}

TEST(ConsentEndToEnd, AnOptOutOrADeletionLeavesNoQueuedAnalyticsOnDisk) {
    struct Case {
        const char* name;
        app::InputLine withdraw;
        bool corruptQueue; // the queue on disk cannot be read when collection restarts
    };
    const Case cases[] = {
        {"opt-out", Line(1.5, "toggle", {"analyticsOptInToggle", "off"}), false},
        {"deletion", Line(1.5, "DeleteAnalyticsData"), false},
        {"opt-out of an unreadable queue", Line(1.5, "toggle", {"analyticsOptInToggle", "off"}), true},
        {"deletion of an unreadable queue", Line(1.5, "DeleteAnalyticsData"), true},
    };
    const std::string queue = AnalyticsService::kQueueFileName;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder("withdraw");
        // Opted in on the first launch, with a level started: its events wait on disk.
        app::SimOptions first = Options(folder, 20.0);
        first.fromStart = true;
        // The 8.5 s between accepting and continuing leave room for the second pass through the
        // loader before the game scene can take the call.
        first.input = {Line(7.0, "toggle", {"analyticsOptInToggle", "on"}), Line(7.5, "AcceptButtonClicked"),
                       Line(16.0, "ContinueGameClicked")};
        const SimRun firstRun = RunSim(first);
        ASSERT_FALSE(firstRun.Of("analytics", "op", "event").empty());
        ASSERT_EQ(folder.FilesStartingWith(queue), (std::set<std::string>{queue}));
        if (c.corruptQueue) {
            // The array and the object are never closed, so the text cannot be parsed as JSON.
            folder.Write(queue, "{\"format\": 1, \"events\": [");
        }

        // The next launch restarts collection, then the player withdraws and plays a level.
        app::SimOptions second = Options(folder, 20.0);
        // The withdrawal at 1.5 comes before the level at 3.0, so events of that level would be
        // recorded too late to pass the time check below.
        second.input = {Line(1.0, "PrivacySettingsOpened"), c.withdraw, Line(2.0, "PrivacySettingsClosed"),
                        Line(3.0, "ContinueGameClicked")};
        const SimRun run = RunSim(second);
        // Without a restart of collection, the absence of later events would prove nothing about
        // the withdrawal.
        ASSERT_FALSE(run.Of("analytics", "op", "start").empty());
        if (c.corruptQueue) {
            bool setAside = false;
            for (const auto& log : run.Of("log")) {
                setAside =
                    setAside || log["text"].get<std::string>().find("moved aside") != std::string::npos;
            }
            ASSERT_TRUE(setAside) << "the unreadable queue should have been set aside";
        }
        EXPECT_EQ(Stored(run, "USER_ANALYTICS_OPT_IN"), false);
        for (const auto& event : run.Of("analytics", "op", "event")) {
            EXPECT_LT(event["t"].get<double>(), 1.5) << event.dump();
        }
        // The search goes by the start of the name, so a leftover copy under a longer name fails
        // this as well as the queue itself.
        EXPECT_EQ(folder.FilesStartingWith(queue), std::set<std::string>{});

        // And the launch after that collects nothing.
        app::SimOptions third = Options(folder, 20.0);
        third.input = {Line(1.0, "ContinueGameClicked")};
        const SimRun after = RunSim(third);
        EXPECT_TRUE(after.Of("analytics", "op", "start").empty());
        EXPECT_TRUE(after.Of("analytics", "op", "event").empty());
        EXPECT_EQ(folder.FilesStartingWith(queue), std::set<std::string>{});
    }
}

} // namespace
} // namespace bl::scenario
