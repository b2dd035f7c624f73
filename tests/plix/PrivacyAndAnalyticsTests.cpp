/*
 * Checks how consent is kept: the privacy acceptance and the analytics opt-in are loaded at
 * start-up, and each has one setter that stores and one that changes memory only. The tests
 * relaunch on the same simulated data folder to tell the two apart, because only what reached the
 * folder survives StartUp. Opting in or out also starts or stops collection in the analytics
 * service, which shows in the trace records and in the event queue file.
 */
#include "PlixTestSupport.h"

#include "engine/core/Log.h"
#include "plix/singletons/PLIXAnalyticsController.h"
#include "plix/singletons/PLIXPrivacySettings.h"

namespace bl::test {
namespace {

using plix::PLIXAnalyticsController;
using plix::PLIXPrivacySettings;

class Consent : public PlixTest {
protected:
    // Creates the two singletons as start-up does and runs their start steps.
    void StartUp(LaunchOptions options = {}) {
        Launch(options);
        PLIXPrivacySettings::Instance();
        PLIXAnalyticsController::Instance();
        Frames(1);
    }
    // Keeps a stored false apart from a key that was never written; GetBool alone would give false
    // for both.
    std::optional<bool> Stored(const char* key) const {
        if (!prefs->HasKey(key)) {
            return std::nullopt;
        }
        return prefs->GetBool(key, false);
    }
    std::vector<std::string> CollectionCalls() const {
        std::vector<std::string> calls;
        for (const std::string& op : Ops("analytics")) {
            // Only ops without an argument match, because Ops appends the argument when there is
            // one; init begin is left out this way.
            if (op == "start" || op == "stop" || op == "delete") {
                calls.push_back(op);
            }
        }
        return calls;
    }
    bool QueueOnDisk() const { return fs.FileBytes(services::AnalyticsService::kQueueFileName).has_value(); }
};

TEST_F(Consent, TheAcceptanceIsReadAtStartUpAndStoredOnlyBySetPrivacyPolicyAccepted) {
    StartUp();
    EXPECT_FALSE(PLIXPrivacySettings::Instance()->PrivacyPolicyAccepted());
    PLIXPrivacySettings::Instance()->SetPrivacyPolicyAccepted(true);
    StartUp();
    EXPECT_TRUE(PLIXPrivacySettings::Instance()->PrivacyPolicyAccepted());
    // The stored value is still true, so the next StartUp brings the acceptance back.
    PLIXPrivacySettings::Instance()->SetPrivacyPolicyAcceptedInMemory(false);
    EXPECT_FALSE(PLIXPrivacySettings::Instance()->PrivacyPolicyAccepted());
    StartUp();
    EXPECT_TRUE(PLIXPrivacySettings::Instance()->PrivacyPolicyAccepted());
    PLIXPrivacySettings::Instance()->SetPrivacyPolicyAccepted(false);
    StartUp();
    EXPECT_FALSE(PLIXPrivacySettings::Instance()->PrivacyPolicyAccepted());
    EXPECT_EQ(Stored(PLIXPrivacySettings::kAcceptedKey), false);
}

TEST_F(Consent, OptInChangesStoreTheChoiceAndCallTheServiceOnlyWhenNeeded) {
    struct Case {
        const char* name;
        bool storedBefore; // the opt-in of the launch
        std::vector<bool> choices;
        std::vector<std::string> calls; // after start-up
        bool deleteAfter;
    };
    const Case cases[] = {
        {"first accept with the toggle off", false, {false}, {}, false},
        {"opting out while out", false, {false, false}, {}, false},
        {"opting in twice starts twice", false, {true, true}, {"start", "start"}, false},
        {"in then out", false, {true, false}, {"start", "stop"}, false},
        {"deleting while out", false, {}, {"delete"}, true},
        {"deleting while in", true, {}, {"stop", "delete"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs an empty folder, or the opt-in stored by the case before would be
        // loaded.
        fs = SimulatedPrefsFileSystem("/data");
        Launch();
        if (c.storedBefore) {
            prefs->SetBool(PLIXAnalyticsController::kOptInKey, true);
            // The opt-in has to reach the folder, since StartUp launches again and reads it into a
            // new store.
            prefs->Save();
        }
        StartUp();
        // Drops the start that the launch itself makes for a stored opt-in, so that only the calls
        // made below are compared.
        records.clear();
        auto* analyticsController = PLIXAnalyticsController::Instance();
        for (bool choice : c.choices) {
            analyticsController->SetAnalyticsOptIn(choice);
        }
        if (c.deleteAfter) {
            analyticsController->DeleteAnalyticsData();
        }
        EXPECT_EQ(CollectionCalls(), c.calls);
        // The delete cases have no choices, and back() on an empty vector is undefined, so
        // deletion is tested first. Deleting counts as opting out.
        const bool expected = c.deleteAfter ? false : c.choices.back();
        EXPECT_EQ(Stored(PLIXAnalyticsController::kOptInKey), expected);
        EXPECT_EQ(analyticsController->AnalyticsOptIn(), expected);
        EXPECT_EQ(analytics->Collecting(), expected);
    }
}

TEST_F(Consent, AStoredOptInRestartsCollectionAtLaunchAndAnOptOutStartsNothing) {
    StartUp();
    PLIXAnalyticsController::Instance()->SetAnalyticsOptIn(true);
    // The initialisation takes a while; the stored opt-in starts collecting before it ends.
    StartUp({.analyticsInit = {2.0, true}});
    EXPECT_TRUE(PLIXAnalyticsController::Instance()->AnalyticsOptIn());
    EXPECT_EQ(Ops("analytics")[0], "init begin");
    EXPECT_EQ(Ops("analytics")[1], "start");
    // One frame is 0.25 s of the 2 s initialisation, so it is still running here.
    EXPECT_EQ(analytics->State(), services::AnalyticsInitState::Initializing);
    // Deleting also stores the opt-out, so the launch after it starts nothing and finds no queue
    // file.
    PLIXAnalyticsController::Instance()->DeleteAnalyticsData();
    StartUp();
    EXPECT_FALSE(PLIXAnalyticsController::Instance()->AnalyticsOptIn());
    EXPECT_TRUE(CollectionCalls().empty());
    EXPECT_FALSE(QueueOnDisk());
}

TEST_F(Consent, TheInMemoryOptInIsNotStored) {
    StartUp();
    PLIXAnalyticsController::Instance()->SetAnalyticsOptInInMemory(true);
    EXPECT_TRUE(CollectionCalls().empty());
    StartUp();
    EXPECT_FALSE(PLIXAnalyticsController::Instance()->AnalyticsOptIn());
}

TEST_F(Consent, AFailedInitialisationIsLoggedAndCollectionStillRuns) {
    // The capture has to exist before StartUp, whose first frame may already log the failure.
    LogCapture log;
    StartUp({.analyticsInit = {0.0, false}});
    Frames(2);
    EXPECT_EQ(log.Count("PLIXAnalyticsController: the analytics service failed to initialise"), 1);
    PLIXAnalyticsController::Instance()->SetAnalyticsOptIn(true);
    EXPECT_TRUE(analytics->Collecting());
}

TEST_F(Consent, LevelEventsReachTheDiskOnlyWhileOptedInAndGoWithTheOptOut) {
    StartUp();
    auto* controller = PLIXAnalyticsController::Instance();
    // While opted out the event is dropped, not held back: level 1 is missing from the queue after
    // the opt-in.
    controller->LevelStarted(1);
    EXPECT_FALSE(QueueOnDisk());
    controller->SetAnalyticsOptIn(true);
    controller->LevelStarted(2);
    controller->LevelEnded(2, "finished", 88);
    std::vector<std::string> names;
    for (const auto& event : analytics->QueuedEvents()) {
        names.push_back(event["name"].get<std::string>());
    }
    // No call here sends sessionStart; it comes with the opt-in, ahead of the level events, which
    // puts levelEnd at index 2.
    EXPECT_EQ(names, (std::vector<std::string>{"sessionStart", "levelStart", "levelEnd"}));
    EXPECT_EQ(analytics->QueuedEvents()[2]["params"],
              (nlohmann::json{{"level", 2}, {"outcome", "finished"}, {"percent", 88}}));
    EXPECT_TRUE(QueueOnDisk());
    // Opting out removes the file along with the events in it, and a later event does not bring it
    // back.
    controller->SetAnalyticsOptIn(false);
    EXPECT_FALSE(QueueOnDisk());
    controller->LevelStarted(3);
    EXPECT_FALSE(QueueOnDisk());
}

} // namespace
} // namespace bl::test
