/*
 * Drives the analytics service over a simulated file system and a clock that the tests set by
 * hand, so nothing here waits for real time. Initialisation and data collection are separate: the
 * first ends on a later Poll, while the second decides whether recorded events enter the queue.
 * That queue is also written to a file, and opening a second service on the same file system plays
 * the next run of the game.
 */
#include "ServicesTestSupport.h"

#include "engine/core/Log.h"
#include "engine/services/AnalyticsService.h"

#include <cerrno>

namespace bl::test {
namespace {

using services::AnalyticsInitState;
using services::AnalyticsService;

class Analytics : public ::testing::Test {
protected:
    std::unique_ptr<AnalyticsService> Open(services::AnalyticsInitBehaviour init = {}) {
        // The clock reads the fixture's member on each call, so a test moves time by assigning to
        // it, even after the service was made.
        return std::make_unique<AnalyticsService>(fs.Folder(), init, fs, [this] { return now; });
    }
    // Reads the names from the file and not from the service, so it shows what a next run would
    // find. Content that is not a JSON object counts as an empty queue.
    std::vector<std::string> QueuedOnDisk() const {
        std::vector<std::string> names;
        const nlohmann::json content = FileJson(fs, AnalyticsService::kQueueFileName);
        if (content.is_object()) {
            for (const auto& event : content["events"]) {
                names.push_back(event["name"].get<std::string>());
            }
        }
        return names;
    }

    SimulatedPrefsFileSystem fs{"/data"};
    double now = 0.0;
};

TEST_F(Analytics, InitialisationEndsLaterOnThePollWithItsOutcome) {
    struct Case {
        bool succeeds;
        AnalyticsInitState after;
    };
    for (const Case c : {Case{true, AnalyticsInitState::Initialized}, Case{false, AnalyticsInitState::NotInitialized}}) {
        SCOPED_TRACE(c.succeeds);
        // The previous case left the clock at 2.0, which would shift this one's start.
        now = 0.0;
        auto analytics = Open({2.0, c.succeeds});
        std::vector<bool> outcomes;
        analytics->BeginInitialize([&](bool ok, std::string_view) { outcomes.push_back(ok); });
        EXPECT_EQ(analytics->State(), AnalyticsInitState::Initializing);
        analytics->Poll();
        now = 1.9;
        analytics->Poll();
        EXPECT_TRUE(outcomes.empty()) << "ended before its time";
        now = 2.0;
        analytics->Poll();
        analytics->Poll();
        // Comparing the whole list also proves that the second Poll after the end did not call
        // back again.
        EXPECT_EQ(outcomes, std::vector<bool>{c.succeeds});
        EXPECT_EQ(analytics->State(), c.after);
    }
}

TEST_F(Analytics, ACallbackWhoseOwnerIsGoneIsNotCalled) {
    auto analytics = Open();
    int calls = 0;
    auto owner = std::make_shared<int>(0);
    analytics->BeginInitialize([&](bool, std::string_view) { ++calls; }, owner);
    // The service does not keep the owner alive, so dropping the last reference here silences the
    // callback. The initialisation itself still completes.
    owner.reset();
    analytics->Poll();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(analytics->State(), AnalyticsInitState::Initialized);
}

TEST_F(Analytics, EventsAreQueuedOnlyWhileCollecting) {
    auto analytics = Open();
    analytics->RecordEvent("levelStart", {{"level", 1}});
    EXPECT_FALSE(fs.FileBytes(AnalyticsService::kQueueFileName));
    // Collection may start before the initialisation has ended.
    analytics->BeginInitialize({});
    analytics->StartDataCollection();
    // Starting twice is harmless: the queue below holds a single sessionStart. The level 1 event
    // recorded before collection began is gone for good and not added later.
    analytics->StartDataCollection();
    analytics->RecordEvent("levelStart", {{"level", 2}});
    EXPECT_EQ(QueuedOnDisk(), (std::vector<std::string>{"sessionStart", "levelStart"}));
    EXPECT_EQ(FileJson(fs, AnalyticsService::kQueueFileName)["events"][1]["params"]["level"], 2);
}

TEST_F(Analytics, StoppingOrDeletingLeavesNoQueueOnTheDevice) {
    struct Case {
        const char* name;
        void (*act)(AnalyticsService&);
        bool collectingAfter;
    };
    // Deleting erases the data but leaves collection as it was: still on in the second case, still
    // off in the third.
    const Case cases[] = {
        {"stop", [](AnalyticsService& a) { a.StopDataCollection(); }, false},
        {"delete while collecting", [](AnalyticsService& a) { a.RequestDataDeletion(); }, true},
        {"stop then delete",
         [](AnalyticsService& a) {
             a.StopDataCollection();
             a.RequestDataDeletion();
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own file system, so the check for no file names at all cannot be
        // upset by another case, and it also catches leftovers other than the queue file.
        SimulatedPrefsFileSystem local("/data");
        AnalyticsService analytics(local.Folder(), {}, local, [] { return 0.0; });
        analytics.StartDataCollection();
        analytics.RecordEvent("levelEnd", {{"level", 1}});
        ASSERT_TRUE(local.FileBytes(AnalyticsService::kQueueFileName));
        c.act(analytics);
        EXPECT_EQ(local.FileNames(), std::vector<std::string>{});
        EXPECT_TRUE(analytics.QueuedEvents().empty());
        EXPECT_EQ(analytics.Collecting(), c.collectingAfter);
    }
}

TEST_F(Analytics, ADeletionErasesAQueueLeftByAnEarlierRun) {
    {
        auto analytics = Open();
        analytics->StartDataCollection();
        analytics->RecordEvent("levelStart");
    }
    auto analytics = Open();
    // The two events, sessionStart and levelStart, are read back although this run never started
    // collecting, and the deletion works in that state too.
    EXPECT_EQ(analytics->QueuedEvents().size(), 2u);
    analytics->RequestDataDeletion();
    EXPECT_FALSE(fs.FileBytes(AnalyticsService::kQueueFileName));
}

TEST_F(Analytics, TheQueueCarriesOverToTheNextRunInOrder) {
    {
        auto analytics = Open();
        analytics->StartDataCollection();
        analytics->RecordEvent("levelStart");
    }
    auto analytics = Open();
    analytics->StartDataCollection();
    EXPECT_EQ(QueuedOnDisk(), (std::vector<std::string>{"sessionStart", "levelStart", "sessionStart"}));
    const auto& events = analytics->QueuedEvents();
    // Sequence numbers continue from the stored queue, so the new run's sessionStart ranks after
    // the old run's levelStart.
    EXPECT_LT(events[1]["seq"].get<int64_t>(), events[2]["seq"].get<int64_t>());
}

TEST_F(Analytics, AFullQueueDropsItsOldestEvents) {
    nlohmann::json events = nlohmann::json::array();
    for (size_t i = 0; i < AnalyticsService::kMaxQueuedEvents; ++i) {
        events.push_back({{"seq", i + 1}, {"t", 0}, {"name", "old"}, {"params", nlohmann::json::object()}});
    }
    // The file has to be in place before the service opens. It holds exactly the maximum, numbered
    // from 1, so the sessionStart that follows is one too many and pushes out number 1, leaving 2
    // at the front.
    PutText(fs, AnalyticsService::kQueueFileName, nlohmann::json{{"format", 1}, {"events", events}}.dump());
    LogCapture log;
    auto analytics = Open();
    analytics->StartDataCollection();
    const nlohmann::json onDisk = FileJson(fs, AnalyticsService::kQueueFileName)["events"];
    ASSERT_EQ(onDisk.size(), AnalyticsService::kMaxQueuedEvents);
    EXPECT_EQ(onDisk.front()["seq"], 2);
    EXPECT_EQ(onDisk.back()["name"], "sessionStart");
    EXPECT_EQ(log.Count("queue is full"), 1);
}

TEST_F(Analytics, AQueueThatCannotBeErasedIsReportedAndErasedNextTime) {
    LogCapture log;
    auto analytics = Open();
    analytics->StartDataCollection();
    // Only the next removal fails. The stop reports it, and the later deletion tries again and
    // succeeds even though collection is already off.
    fs.FailNext(SimulatedPrefsFileSystem::Step::Remove, EIO, 1);
    analytics->StopDataCollection();
    EXPECT_EQ(log.Count("could not be erased"), 1);
    analytics->RequestDataDeletion();
    EXPECT_FALSE(fs.FileBytes(AnalyticsService::kQueueFileName));
}

TEST_F(Analytics, RecordsFollowTheCalls) {
    TraceCapture trace;
    auto analytics = Open();
    analytics->BeginInitialize({});
    analytics->Poll();
    analytics->StartDataCollection();
    analytics->StopDataCollection();
    analytics->RequestDataDeletion();
    // The exact list fixes the order too: the outcome is recorded by Poll, and the event that
    // starting collection queues comes after the start record. Its time is 0.0 because the test
    // never moves the clock.
    EXPECT_EQ(trace.Ops("analytics"),
              (std::vector<std::string>{"init begin", "init initialized", "start",
                                        R"(event {"name":"sessionStart","params":{},"seq":1,"t":0.0})", "stop",
                                        "delete"}));
}

} // namespace
} // namespace bl::test
