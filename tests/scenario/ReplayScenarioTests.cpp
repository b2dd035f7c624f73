// Recorded runs: made by the headless game as it plays, played again to the same records and summary,
// checked against what they claim, at every frame rate, and refused when tampered with.

#include "ScenarioSupport.h"
#include "app/GameWiring.h"
#include "app/ReplayCommands.h"
#include "app/ReplayVerifier.h"
#include "engine/core/Log.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/scene/Engine.h"
#include "game/GameManager.h"
#include "game/ReplayStore.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sodium.h>

namespace bl::scenario {
namespace {

namespace fs = std::filesystem;
using game::Replay;
using game::ReplayOutcome;

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "bottleline-replays-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

std::vector<uint8_t> ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& file, const std::vector<uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Every record but the calls, as text: what a replay must print again.
std::vector<std::string> WithoutCalls(const SimRun& run) {
    std::vector<std::string> lines;
    for (const nlohmann::json& r : run.records) {
        if (r.value("type", "") != "call") {
            lines.push_back(r.dump());
        }
    }
    return lines;
}

// Plays `options` in a data folder of its own and returns its run and the replay it kept.
struct Recorded {
    SimRun run;
    std::vector<uint8_t> bytes;
    Replay replay;
};
Recorded Record(app::SimOptions options, const fs::path& dataDir) {
    options.dataDir = dataDir;
    Recorded recorded;
    recorded.run = RunSim(options);
    const fs::path file = dataDir / "replays" / "run-000001.blr";
    EXPECT_TRUE(fs::exists(file));
    recorded.bytes = ReadBytes(file);
    game::ReplayDecodeError error;
    const std::optional<Replay> replay = game::DecodeReplay(recorded.bytes, error);
    EXPECT_TRUE(replay.has_value()) << error.text;
    if (replay) {
        recorded.replay = *replay;
    }
    return recorded;
}

std::vector<app::InputLine> Script(std::initializer_list<app::InputLine> lines) {
    return lines;
}

struct RunCase {
    const char* name;
    int level;
    std::string bot;
    std::vector<app::InputLine> input;
    int screenWidth = 1920;
    double sample = 0.0;
    ReplayOutcome outcome = ReplayOutcome::Finished;
};

TEST(Replays, RecordedRunsPlayAgainToTheSameRecordsAndSummary) {
    const std::vector<RunCase> cases = {
        {"the bot, level 16", 16, "perfect", {}},
        {"the bot letting bottles pass, with samples", 3, "perfect,skip-wine=2,skip=40", {}, 1920, 0.5},
        // Presses with no bottle in front (misses, two of them a block), keys read in the actions' own
        // step, and a pause.
        {"misses, a block, keys and a pause", 2, "perfect",
         Script({{9.5, "wine"},
                 {9.6, "water"},
                 {13.0, "key", {"right"}},
                 {13.5, "key", {"left"}},
                 {14.0, "PauseGame"},
                 {16.0, "PauseGame"}}),
         1920},
        {"nobody playing, on a 4:3 screen", 2, "none", {}, 1440, 0.0, ReplayOutcome::Busted},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        app::SimOptions options = LevelOptions(c.level);
        ASSERT_EQ(app::ParseBot(c.bot, options.bot), "");
        options.input = c.input;
        options.screenWidth = c.screenWidth;
        options.sampleSeconds = c.sample;
        const Recorded recorded = Record(options, folder.path);
        EXPECT_EQ(recorded.replay.outcome, c.outcome);
        EXPECT_EQ(recorded.replay.levelIndex, c.level - 1);

        app::SimOptions shown;
        shown.trace = true;
        shown.sampleSeconds = c.sample;
        const SimRun again =
            RunSim(app::ReplayOptions(std::make_shared<const Replay>(recorded.replay), shown));
        EXPECT_EQ(WithoutCalls(again), WithoutCalls(recorded.run));

        const app::ReplayCheck check = app::VerifyReplay(recorded.bytes);
        EXPECT_EQ(check.verdict, app::ReplayVerdict::Verified) << check.text;
        EXPECT_EQ(check.reached, c.outcome);
    }
}

TEST(Replays, MissesAndABlockAreInTheRecordedActions) {
    TempFolder folder;
    app::SimOptions options = LevelOptions(2);
    options.input = Script({{9.5, "wine"}, {9.6, "water"}});
    const Recorded recorded = Record(options, folder.path);
    const std::vector<game::ReplayEvent>& events = recorded.replay.events;
    // Both presses were taken (the second made the block), at their frames in the frame's input.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].phase, game::ReplayPhase::Input);
    EXPECT_EQ(events[1].frame - events[0].frame, 6u);
    EXPECT_FALSE(recorded.run.Of("sound", "clip", "birdsClip").empty());
}

TEST(Replays, RunsRecordedAtEveryFrameRateVerify) {
    enum class Clock { Fixed, Jitter, RealTime };
    struct Rate {
        const char* name;
        double hz;
        Clock clock;
    };
    // `sim --dt` at each rate; frames as a real machine gives them, not snapped; and each rate played in
    // real time, its frames snapped to the display's refresh.
    const Rate rates[] = {{"30 Hz", 30, Clock::Fixed},
                          {"60 Hz", 60, Clock::Fixed},
                          {"90 Hz", 90, Clock::Fixed},
                          {"120 Hz", 120, Clock::Fixed},
                          {"144 Hz", 144, Clock::Fixed},
                          {"60 Hz with jitter", 60, Clock::Jitter},
                          {"30 Hz in real time", 30, Clock::RealTime},
                          {"60 Hz in real time", 60, Clock::RealTime},
                          {"90 Hz in real time", 90, Clock::RealTime},
                          {"120 Hz in real time", 120, Clock::RealTime},
                          {"144 Hz in real time", 144, Clock::RealTime}};
    for (const Rate& rate : rates) {
        SCOPED_TRACE(rate.name);
        TempFolder folder;
        app::SimOptions options = LevelOptions(16);
        options.trace = false;
        options.until = {app::UntilKind::Event, 0.0, "onFinished"};
        ASSERT_EQ(app::ParseBot("perfect", options.bot), "");
        options.dt = 1.0 / rate.hz;
        if (rate.clock == Clock::Jitter) {
            // Frame times as a real machine gives them: around the period, now and then a long one.
            options.frameSeconds = [](long frame) {
                return frame % 97 == 0 ? 0.09 : 1.0 / 60.0 + 0.004 * std::sin(double(frame) * 0.7);
            };
        } else if (rate.clock == Clock::RealTime) {
            options.frameSeconds = RealTimeFrames(rate.hz);
        }
        const Recorded recorded = Record(options, folder.path);
        EXPECT_EQ(recorded.replay.outcome, ReplayOutcome::Finished);
        EXPECT_EQ(recorded.replay.steps.size() > 1, rate.clock != Clock::Fixed);
        if (rate.clock == Clock::RealTime) {
            // Every step is a whole number of the display's periods.
            for (const game::ReplayStepRun& run : recorded.replay.steps) {
                const double periods = std::round(double(run.seconds) * rate.hz);
                EXPECT_EQ(run.seconds, static_cast<float>(periods * (1.0 / rate.hz))) << run.seconds;
            }
        }
        const app::ReplayCheck check = app::VerifyReplay(recorded.bytes);
        EXPECT_EQ(check.verdict, app::ReplayVerdict::Verified) << check.text;
    }
}

TEST(Replays, APauseBetweenFramesIsTakenBackInItsPlace) {
    // The app going to the background pauses the level between two frames, and the pause overlay's
    // continue may come between frames too: the replay takes both before the frame they came before.
    TempFolder folder;
    app::GameConfig config{folder.path, true};
    config.replays.dataDir = folder.path;
    {
        app::GameWiring game(config);
        PlayerPrefs::Default().SetInt("UnlockedLevelIndex", 1);
        Engine& engine = game.engine();
        engine.AddSystem(FramePhase::Input, [&engine, pressed = false]() mutable {
            if (!std::exchange(pressed, true)) {
                (*engine.activeScene()->FindHandler("ContinueGameClicked"))(std::nullopt);
            }
        });
        game.Start(false);
        using State = game::GameManager::GameState;
        for (int frame = 1; frame < 60 * 120; ++frame) {
            if (frame == 700) {
                game.OnBackground(true);
            } else if (frame == 760) {
                game.OnBackground(false);
                (*engine.activeScene()->FindHandler("ContinueGame"))(std::nullopt);
            }
            engine.Frame(1.0 / 60.0);
            if (game::GameManager::Instance()->gameState == State::GAMEOVER) {
                break;
            }
        }
    }
    const std::vector<uint8_t> bytes = ReadBytes(folder.path / "replays" / "run-000001.blr");
    game::ReplayDecodeError error;
    const std::optional<Replay> replay = game::DecodeReplay(bytes, error);
    ASSERT_TRUE(replay.has_value()) << error.text;
    EXPECT_EQ(replay->outcome, ReplayOutcome::Busted);
    ASSERT_EQ(replay->events.size(), 2u);
    EXPECT_EQ(replay->events[0],
              (game::ReplayEvent{699, game::ReplayAction::Pause, game::ReplayPhase::BeforeFrame}));
    EXPECT_EQ(replay->events[1],
              (game::ReplayEvent{759, game::ReplayAction::Resume, game::ReplayPhase::BeforeFrame}));
    const app::ReplayCheck check = app::VerifyReplay(bytes);
    EXPECT_EQ(check.verdict, app::ReplayVerdict::Verified) << check.text;
}

// Re-encodes a replay after a change, with a right checksum.
std::vector<uint8_t> Changed(Replay replay, const std::function<void(Replay&)>& change) {
    change(replay);
    return game::EncodeReplay(replay);
}

TEST(Replays, TamperedRunsAreRefusedEachWithItsOwnReason) {
    TempFolder folder;
    app::SimOptions options = LevelOptions(1);
    options.trace = false;
    ASSERT_EQ(app::ParseBot("perfect,skip-wine=3", options.bot), "");
    const Recorded recorded = Record(options, folder.path);
    const Replay& replay = recorded.replay;
    ASSERT_EQ(replay.outcome, ReplayOutcome::Finished);

    std::vector<uint8_t> flipped = recorded.bytes;
    flipped[flipped.size() / 2] ^= 0x10;
    std::vector<uint8_t> oversized = recorded.bytes;
    oversized.resize(game::kReplayMaxBytes + 1);
    const std::string text = "not a replay at all";

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        app::ReplayVerdict verdict;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"as recorded", recorded.bytes, app::ReplayVerdict::Verified,
         "verified: level 1: finished with 94 %"},
        {"another fingerprint", Changed(replay, [](Replay& r) { r.fingerprint ^= 1; }),
         app::ReplayVerdict::NotVerified, "other rules"},
        {"a changed byte", flipped, app::ReplayVerdict::NotAReplay, "changed or cut short"},
        {"cut short", std::vector<uint8_t>(recorded.bytes.begin(), recorded.bytes.end() - 7),
         app::ReplayVerdict::NotAReplay, "changed or cut short"},
        {"oversized", oversized, app::ReplayVerdict::NotAReplay, "larger than a replay may be"},
        {"not a replay", std::vector<uint8_t>(text.begin(), text.end()), app::ReplayVerdict::NotAReplay,
         "not a replay"},
        {"an action after the end",
         Changed(replay,
                 [](Replay& r) {
                     r.events.push_back({r.endFrame + 5, game::ReplayAction::Drink});
                 }),
         app::ReplayVerdict::NotAReplay, "after its end"},
        {"a better result claimed",
         Changed(replay, [](Replay& r) { r.percent = 100, r.score = r.score + 3; }),
         app::ReplayVerdict::NotVerified, "claims finished with 100 %"},
        {"an action taken out", Changed(replay, [](Replay& r) { r.events.erase(r.events.begin() + 10); }),
         app::ReplayVerdict::NotVerified, "the run reaches"},
        {"an outcome claimed earlier",
         Changed(replay,
                 [](Replay& r) {
                     r.endFrame -= 60;
                     r.steps.back().frames -= 60;
                     std::erase_if(r.events,
                                   [&r](const game::ReplayEvent& e) { return e.frame > r.endFrame; });
                 }),
         app::ReplayVerdict::NotVerified, "no outcome by frame"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const app::ReplayCheck check = app::VerifyReplay(c.bytes);
        EXPECT_EQ(check.verdict, c.verdict) << check.text;
        EXPECT_NE(check.text.find(c.says), std::string::npos) << check.text;
    }

    // The command line's exit statuses and one line each.
    const fs::path file = folder.path / "flipped.blr";
    WriteBytes(file, flipped);
    std::ostringstream out;
    EXPECT_EQ(app::VerifyReplayCommand(file.string(), out), 2);
    const std::string said = out.str();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    out.str("");
    EXPECT_EQ(app::VerifyReplayCommand(
                  "https://bottleline.example/" + game::ReplayLinkFragment(recorded.bytes), out),
              0);
    EXPECT_EQ(out.str().rfind("verified: level 1", 0), 0u) << out.str();
}

TEST(Replays, TheStoreKeepsEachLevelsBestAndTheLastTwentyRuns) {
    TempFolder folder;
    game::ReplayStore store(folder.path);
    Replay replay;
    replay.steps = {{1, 1.0f / 60.0f}};
    replay.random = {1, 2, 3, 4};
    auto keep = [&store](Replay r) { EXPECT_TRUE(store.Keep(r, game::EncodeReplay(r))); };
    for (int i = 0; i < 22; ++i) {
        replay.levelIndex = i % 2;
        replay.outcome = i % 3 == 0 ? ReplayOutcome::Failed : ReplayOutcome::Finished;
        replay.percent = 50 + i;
        replay.recordedAt = 1000 + i;
        keep(replay);
    }
    std::vector<game::ReplayStore::Entry> entries = store.List();
    ASSERT_EQ(entries.size(), 22u);
    EXPECT_EQ(entries[0].file, "best-01.blr");
    EXPECT_EQ(entries[0].replay.percent, 70); // i = 20, the best finished run of level 1
    EXPECT_EQ(entries[1].file, "best-02.blr");
    EXPECT_EQ(entries[1].replay.percent, 69); // i = 19; 21 failed
    EXPECT_EQ(entries[2].file, "run-000003.blr");
    EXPECT_EQ(entries.back().file, "run-000022.blr");

    // A damaged best is set aside with one log line, and the next finished run takes its place.
    std::vector<std::string> lines;
    const int sink = Log::AddSink([&lines](LogLevel, std::string_view text) { lines.emplace_back(text); });
    WriteBytes(folder.path / "replays" / "best-01.blr", {'B', 'L', 'R', 'P', 1, 2, 3});
    EXPECT_EQ(store.List().size(), 21u);
    Log::RemoveSink(sink);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("best-01.blr.corrupt-1"), std::string::npos) << lines[0];
    EXPECT_TRUE(fs::exists(folder.path / "replays" / "best-01.blr.corrupt-1"));
    replay.levelIndex = 0;
    replay.outcome = ReplayOutcome::Finished;
    replay.percent = 51;
    keep(replay);
    EXPECT_EQ(store.BestBytes(0).has_value(), true);

    std::ostringstream listed;
    EXPECT_EQ(app::PrintReplays(folder.path, listed), 0);
    const nlohmann::json first = nlohmann::json::parse(listed.str().substr(0, listed.str().find('\n')));
    EXPECT_EQ(first,
              nlohmann::json::parse(R"({"file":"best-01.blr","level":1,"outcome":"finished","percent":51,
                                               "frames":1,"recorded_at":"1970-01-01T00:17:01Z"})"));
}

TEST(Replays, ALinkCarriesTheRunInAnyOfItsForms) {
    Replay replay;
    replay.steps = {{3, 0.02f}};
    replay.endFrame = 2;
    replay.random = {9, 9, 9, 9};
    replay.events = {{1, game::ReplayAction::Smash, game::ReplayPhase::Update}};
    const std::vector<uint8_t> bytes = game::EncodeReplay(replay);
    const std::string fragment = game::ReplayLinkFragment(bytes);
    EXPECT_EQ(
        fragment.find_first_not_of("#=abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_"),
        std::string::npos);
    for (const std::string& link : {"https://example.org/play/" + fragment, fragment, fragment.substr(1),
                                    fragment.substr(8), "https://example.org/" + fragment + "&from=share"}) {
        SCOPED_TRACE(link);
        EXPECT_EQ(game::ReplayBytesFromLink(link), bytes);
    }
    EXPECT_FALSE(game::ReplayBytesFromLink("https://example.org/#replay=").has_value());
    EXPECT_FALSE(game::ReplayBytesFromLink("#replay=not base64!").has_value());
}

} // namespace
} // namespace bl::scenario
