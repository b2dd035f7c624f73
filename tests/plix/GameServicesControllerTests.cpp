/*
 * Checks how the game services controller signs in at start-up and passes scores, achievements and
 * screen requests on to the client. The fixture launches the game on simulated time, and the tests
 * read the outcome from the trace records. A submission made while signed out asks for a sign-in
 * and gets one retry five seconds later, so the tests step 0.25 s frames up to and past that
 * moment. Records gather from the launch on, which is why most tests clear them before the calls
 * they measure.
 */
#include "PlixTestSupport.h"

#include "plix/singletons/PLIXGameServicesController.h"

namespace bl::test {
namespace {

using plix::PLIXAchievement;
using plix::PLIXGameServicesController;
using services::SignInBehaviour;

class GameServicesController : public PlixTest {
protected:
    // Start-up: the singleton is created and its start step begins the sign-in in the first frame.
    PLIXGameServicesController& StartUp(SignInBehaviour signIn) {
        // Launch replaces the engine, so a controller obtained from an earlier StartUp must not be
        // used after this.
        Launch({.signIn = signIn});
        PLIXGameServicesController* controller = PLIXGameServicesController::Instance();
        Frames(1);
        return *controller;
    }
    // Submissions with the real time at which they reached the client.
    std::vector<std::pair<double, std::string>> Submissions() const {
        std::vector<std::pair<double, std::string>> out;
        for (const Record& r : records) {
            // The op is read only from service records, because operator[] on a const json needs
            // the key to exist.
            const std::string op = r.type == "service" ? r.fields["op"].get<std::string>() : "";
            if (op == "submitScore") {
                out.emplace_back(r.t, "score " + r.fields["arg"]["score"].dump());
            } else if (op == "unlockAchievement") {
                out.emplace_back(r.t, r.fields["arg"].get<std::string>());
            }
        }
        return out;
    }
    int SignIns() const {
        int n = 0;
        for (const std::string& op : Ops("service")) {
            n += op == "signIn begin" ? 1 : 0;
        }
        return n;
    }
};

TEST_F(GameServicesController, TheStartStepSignsIn) {
    StartUp({});
    EXPECT_EQ(Ops("service"), (std::vector<std::string>{"signIn begin"}));
    // The platform reports the end among the next frame's events.
    Frames(1);
    EXPECT_EQ(Ops("service"), (std::vector<std::string>{"signIn begin", "signIn signed-in"}));
}

TEST_F(GameServicesController, ASignedInSubmissionGoesAtOnceWithoutARetry) {
    PLIXGameServicesController& controller = StartUp({});
    records.clear();
    const double calledAt = Time::unscaledTime();
    controller.SubmitAchievement(PLIXAchievement::CaptainVolm);
    controller.SubmitScore(14);
    // Time moves only with frames, so both submissions carry exactly the time read before the
    // calls and the doubles can be compared for equality.
    EXPECT_EQ(Submissions(), (std::vector<std::pair<double, std::string>>{{calledAt, "CaptainVolm"},
                                                                           {calledAt, "score 14"}}));
    // Forty frames are 10 s, twice the retry delay, so a retry left scheduled would show up as an
    // extra submission.
    Frames(40);
    EXPECT_EQ(Submissions().size(), 2u) << "a submission was sent twice";
    EXPECT_EQ(SignIns(), 0);
}

TEST_F(GameServicesController, ASignedOutSubmissionIsRetriedOnceAfterFiveSeconds) {
    // The delay counts from the start-up sign-in: 0.25 + 14.0 = 14.25 s comes before the retry at
    // 15 s, 0.25 + 14.75 lands on it, and 0.25 + 15.0 = 15.25 s misses it by one frame.
    struct Case {
        const char* name;
        SignInBehaviour signIn;
        bool sent;
    };
    // The start-up sign-in begins in the first frame, at 0.25 s; the submissions are made at 10 s.
    const Case cases[] = {
        {"signs in by the retry", {SignInBehaviour::Kind::After, 14.0}, true},
        {"signs in exactly at the retry", {SignInBehaviour::Kind::After, 14.75}, true},
        {"signs in after the retry", {SignInBehaviour::Kind::After, 15.0}, false},
        {"never signs in", {SignInBehaviour::Kind::Never, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PLIXGameServicesController& controller = StartUp(c.signIn);
        // StartUp ran one frame, so 39 more make 40 * 0.25 = 10 s.
        Frames(39);
        ASSERT_DOUBLE_EQ(Time::unscaledTime(), 10.0);
        ASSERT_FALSE(client->IsSignedIn());
        records.clear();
        // A score and an achievement at the end of one level: two sign-ins, two retries.
        controller.SubmitScore(3);
        controller.SubmitAchievement(PLIXAchievement::Tipsy);
        EXPECT_EQ(SignIns(), 2);
        // Nineteen frames reach 14.75 s, one frame short of the retry.
        Frames(19);
        EXPECT_TRUE(Submissions().empty()) << "submitted before the retry";
        Frames(1);
        using Sent = std::vector<std::pair<double, std::string>>;
        const Sent expected = c.sent ? Sent{{15.0, "score 3"}, {15.0, "Tipsy"}} : Sent{};
        EXPECT_EQ(Submissions(), expected);
        // Nothing is tried again later, even once signed in.
        Frames(100);
        // The sign-in of the third case, due at 15.25 s, is long past by now, so a missed
        // submission is dropped and not queued.
        EXPECT_EQ(Submissions().size(), c.sent ? 2u : 0u);
    }
}

TEST_F(GameServicesController, PausingAndLoadingASceneDoNotDelayOrCancelTheRetry) {
    // The sign-in ends at 0.25 + 3.0 = 3.25 s, ahead of the retry at 0.25 + 5 = 5.25 s, which the
    // last of the 20 frames reaches.
    PLIXGameServicesController& controller = StartUp({SignInBehaviour::Kind::After, 3.0});
    records.clear();
    controller.SubmitScore(9);
    // A time scale of zero stops scaled time, so the retry has to count real seconds to come due.
    Time::SetTimeScale(0.0f);
    engine->RegisterScene("Other", [](Scene&) {});
    engine->LoadScene("Other");
    Frames(20);
    EXPECT_EQ(Submissions(), (std::vector<std::pair<double, std::string>>{{5.25, "score 9"}}));
}

TEST_F(GameServicesController, TheScreensArePassedOnSignedInOrNot) {
    PLIXGameServicesController& controller = StartUp({SignInBehaviour::Kind::Never, 0});
    records.clear();
    controller.ShowAchievementsUI();
    controller.ShowLeaderboardsUI();
    EXPECT_EQ(Ops("service"),
              (std::vector<std::string>{"showAchievements signed-out", "showLeaderboards signed-out"}));
}

TEST_F(GameServicesController, TheAchievementsScreenListsTheFiveAchievements) {
    PLIXGameServicesController& controller = StartUp({});
    controller.SubmitAchievement(PLIXAchievement::BeattheGame);
    controller.SubmitScore(15);
    std::vector<std::pair<std::string, bool>> rows;
    // The rows carry display names, which differ from the ids in the submission records: Captain
    // Volm here, CaptainVolm there.
    for (const auto& row : client->Achievements()) {
        rows.emplace_back(row.name, row.unlocked);
    }
    EXPECT_EQ(rows, (std::vector<std::pair<std::string, bool>>{
                        {"Tipsy", false}, {"Hammered", false}, {"Wasted", false}, {"Captain Volm", false},
                        {"Beat the Game", true}}));
    EXPECT_EQ(client->Leaderboards().at(0).best, 15);
}

} // namespace
} // namespace bl::test
