// Recorded runs: made by the headless game as it plays, played again to the same records and summary,
// checked against what they claim, at every frame rate, and refused when tampered with.

#include "ScenarioSupport.h"
#include "app/GameWiring.h"
#include "app/ReplayCommands.h"
#include "app/ReplayVerifier.h"
#include "app/ReplayView.h"
#include "engine/core/Log.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/scene/Engine.h"
#include "engine/services/HttpTransport.h"
#include "game/GameManager.h"
#include "game/ReplayStore.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sodium.h>

namespace bl::scenario {
namespace {

namespace fs = std::filesystem;
using game::Replay;
using game::ReplayOutcome;

// A folder for one test, removed with everything in it at the end of the scope. It should not be
// copied, since the first copy to be destroyed would remove the folder under the other.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "bottleline-replays-XXXXXX").string();
        // mkdtemp creates the folder and writes the chosen name over the X's in place, which is
        // why the pattern is a changeable string. It returns a pointer into that string, so the
        // path has to take its copy before the constructor ends.
        path = mkdtemp(pattern.data());
    }
    ~TempFolder() {
        // With an error code remove_all reports failure without throwing. An exception leaving a
        // destructor would end the whole test program.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

// Reads the file unchanged: the stream buffer iterators skip no white space, and binary mode
// converts no line ends. A file that cannot be opened gives no bytes, so callers check for the
// file or the size.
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
        // The library keeps object keys sorted, so two records with the same content give the same
        // text whatever order their fields were set in.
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
// The folder must be new for each call, because the file read back is always the first run kept in
// it. The checks are EXPECTs, since an ASSERT cannot leave a function that returns a value. If
// decoding fails, the failure is noted and the replay stays as constructed.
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

// The defaults describe the usual case, so a row names only where it differs: a width of 1920, no
// samples and a finished run.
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

        // Only the trace and the sampling are set here. The bot, the script and the screen width
        // are not passed on, so the replay itself must carry what the run depends on, even for the
        // case that is 1440 wide. The sampling must match the first run, or the sample records
        // would differ.
        app::SimOptions shown;
        shown.trace = true;
        shown.sampleSeconds = c.sample;
        const SimRun again =
            RunSim(app::ReplayOptions(std::make_shared<const Replay>(recorded.replay), shown));
        EXPECT_EQ(WithoutCalls(again), WithoutCalls(recorded.run));

        // The check starts again from the bytes on disk and not from the decoded replay, as a
        // receiver of the file would.
        const app::ReplayCheck check = app::VerifyReplay(recorded.bytes);
        EXPECT_EQ(check.verdict, app::ReplayVerdict::Verified) << check.text;
        EXPECT_EQ(check.reached, c.outcome);
    }
}

TEST(Replays, MissesAndABlockAreInTheRecordedActions) {
    TempFolder folder;
    app::SimOptions options = LevelOptions(2);
    // No bot is set for this run, so these two presses are the only actions that can be recorded.
    options.input = Script({{9.5, "wine"}, {9.6, "water"}});
    const Recorded recorded = Record(options, folder.path);
    const std::vector<game::ReplayEvent>& events = recorded.replay.events;
    // Both presses were taken (the second made the block), at their frames in the frame's input.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].phase, game::ReplayPhase::Input);
    // The presses are a tenth of a second apart, which is 6 frames at 60 frames a second.
    EXPECT_EQ(events[1].frame - events[0].frame, 6u);
    EXPECT_FALSE(recorded.run.Of("sound", "clip", "birdsClip").empty());
}

TEST(Replays, RunsRecordedAtEveryFrameRateVerify) {
    // Fixed gives every frame the same length through options.dt. The other two supply a length
    // for each frame through options.frameSeconds.
    enum class Clock { Fixed, Jitter, RealTime };
    struct Rate {
        const char* name;
        double hz;
        Clock clock;
        double fps = 0.0; // the game's rate on the display; 0: the display's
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
                          {"144 Hz in real time", 144, Clock::RealTime},
                          {"60 frames a second on a 144 Hz display", 144, Clock::RealTime, 60}};
    for (const Rate& rate : rates) {
        SCOPED_TRACE(rate.name);
        TempFolder folder;
        app::SimOptions options = LevelOptions(16);
        // Only the replay file is looked at here, so the run's trace is left off.
        options.trace = false;
        options.until = {app::UntilKind::Event, 0.0, "onFinished"};
        ASSERT_EQ(app::ParseBot("perfect", options.bot), "");
        options.dt = 1.0 / rate.hz;
        if (rate.clock == Clock::Jitter) {
            // Frame times as a real machine gives them: around the period, now and then a long one.
            options.frameSeconds = [](long frame) {
                // Frames vary between about 12.7 and 20.7 ms, and every 97th lasts 90 ms, like a
                // hitch.
                return frame % 97 == 0 ? 0.09 : 1.0 / 60.0 + 0.004 * std::sin(double(frame) * 0.7);
            };
        } else if (rate.clock == Clock::RealTime) {
            options.frameSeconds = RealTimeFrames(rate.hz, true, rate.fps);
        }
        const Recorded recorded = Record(options, folder.path);
        EXPECT_EQ(recorded.replay.outcome, ReplayOutcome::Finished);
        // Equal steps in a row share one entry with a count. A fixed clock therefore fills exactly
        // one entry however long the run is, and any varying clock needs more.
        EXPECT_EQ(recorded.replay.steps.size() > 1, rate.clock != Clock::Fixed);
        if (rate.clock == Clock::RealTime) {
            // Every step is a whole number of the display's periods.
            for (const game::ReplayStepRun& run : recorded.replay.steps) {
                // Finds the nearest whole number of periods, then builds the step again from it
                // and compares exactly. At 60 frames a second on a 144 Hz display a frame takes
                // 2.4 periods on average, so its steps have to be whole counts such as 2 or 3. The
                // product is formed in double and narrowed last; another order could differ in the
                // last bit.
                const double periods = std::round(double(run.seconds) * rate.hz);
                EXPECT_EQ(run.seconds, static_cast<float>(periods * (1.0 / rate.hz))) << run.seconds;
            }
        }
        const app::ReplayCheck check = app::VerifyReplay(recorded.bytes);
        EXPECT_EQ(check.verdict, app::ReplayVerdict::Verified) << check.text;
    }
}

TEST(Replays, RunsInTheFirstFormatStillReadAndVerify) {
    // A run kept by the game before steps were snapped and written compactly, and a run of now with no
    // two steps alike written in that format.
    TempFolder folder;
    app::SimOptions options = LevelOptions(3);
    options.trace = false;
    ASSERT_EQ(app::ParseBot("perfect", options.bot), "");
    // Steps taken straight from the clock, without snapping, hardly ever repeat. This is the
    // hardest input for a format that saves space on repeated steps.
    options.frameSeconds = RealTimeFrames(60, false);
    const Recorded now = Record(options, folder.path);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* says;
    };
    const Case cases[] = {
        {"kept by the older game",
         ReadBytes(fs::path(BL_SOURCE_DIR) / "tests/scenario/fixtures/level1-format1.blr"),
         "verified: level 1: finished with 94 % at frame 5609"},
        {"recorded now", game::EncodeReplay(now.replay, 1), "verified: level 3: finished with 100 %"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Guards the look at byte 4, and also catches a fixture that could not be read, which
        // arrives here as no bytes. Byte 4 holds the format's number, behind four letters.
        ASSERT_GT(c.bytes.size(), 5u);
        EXPECT_EQ(c.bytes[4], 1);
        game::ReplayDecodeError error;
        const std::optional<Replay> replay = game::DecodeReplay(c.bytes, error);
        ASSERT_TRUE(replay.has_value()) << error.text;
        // Decoding and encoding again must give the very same bytes, so nothing in the old format
        // is lost or written in a second way.
        EXPECT_EQ(game::EncodeReplay(*replay, 1), c.bytes);
        const app::ReplayCheck check = app::VerifyReplay(c.bytes);
        EXPECT_EQ(check.verdict, app::ReplayVerdict::Verified) << check.text;
        EXPECT_NE(check.text.find(c.says), std::string::npos) << check.text;
    }
    game::ReplayDecodeError error;
    // The old format must also carry everything the run holds: reading it gives a replay equal to
    // the one it was written from.
    EXPECT_EQ(game::DecodeReplay(cases[1].bytes, error), now.replay);
    // The same run in the format written now is a good deal smaller.
    EXPECT_LT(now.bytes.size() * 3, cases[1].bytes.size() * 2);
}

TEST(Replays, ACheckOutOfRealTimeGivesNoVerdictOnTheRun) {
    // A machine too loaded to finish the check in time says nothing about the run: the server asks the
    // client to try again rather than keep the score unproven.
    const std::vector<uint8_t> bytes =
        ReadBytes(fs::path(BL_SOURCE_DIR) / "tests/scenario/fixtures/level1-format1.blr");
    app::ReplayLimits limits;
    // A billionth of a second is over before any machine can play the run, so the check stops in
    // the same way everywhere.
    limits.maxRealSeconds = 1e-9;
    const app::ReplayCheck stopped = app::VerifyReplay(bytes, limits);
    EXPECT_EQ(stopped.verdict, app::ReplayVerdict::NotVerified);
    EXPECT_TRUE(stopped.outOfTime) << stopped.text;
    // The same bytes under the usual limits verify, so the missing verdict above came from the
    // time alone. The outOfTime flag is what tells that case from a run that was played and found
    // wrong.
    const app::ReplayCheck whole = app::VerifyReplay(bytes);
    EXPECT_EQ(whole.verdict, app::ReplayVerdict::Verified) << whole.text;
    EXPECT_FALSE(whole.outOfTime);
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
        // Starts the level from inside the first frame's input phase. The lambda owns its flag,
        // and the exchange sets it while reading it, so later frames do nothing.
        engine.AddSystem(FramePhase::Input, [&engine, pressed = false]() mutable {
            if (!std::exchange(pressed, true)) {
                (*engine.activeScene()->FindHandler("ContinueGameClicked"))(std::nullopt);
            }
        });
        game.Start(false);
        using State = game::GameManager::GameState;
        // Nobody plays, so the level is lost by itself. The bound of 7200 frames, two minutes at
        // 60 a second, only keeps a level that never ends from hanging the test.
        for (int frame = 1; frame < 60 * 120; ++frame) {
            if (frame == 700) {
                // Called between two engine frames, outside every phase. The replay must keep that
                // place as BeforeFrame, because an action taken inside a phase would act at
                // another point of the frame.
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
    // The block above has ended, so the game is gone before its file is read.
    const std::vector<uint8_t> bytes = ReadBytes(folder.path / "replays" / "run-000001.blr");
    game::ReplayDecodeError error;
    const std::optional<Replay> replay = game::DecodeReplay(bytes, error);
    ASSERT_TRUE(replay.has_value()) << error.text;
    EXPECT_EQ(replay->outcome, ReplayOutcome::Busted);
    // Two events and no more: the pause and the continue are each recorded once. The replay counts
    // frames from 0 and the loop from 1, so frames 700 and 760 appear as 699 and 759.
    ASSERT_EQ(replay->events.size(), 2u);
    EXPECT_EQ(replay->events[0],
              (game::ReplayEvent{699, game::ReplayAction::Pause, game::ReplayPhase::BeforeFrame}));
    EXPECT_EQ(replay->events[1],
              (game::ReplayEvent{759, game::ReplayAction::Resume, game::ReplayPhase::BeforeFrame}));
    const app::ReplayCheck check = app::VerifyReplay(bytes);
    EXPECT_EQ(check.verdict, app::ReplayVerdict::Verified) << check.text;
}

TEST(Replays, AWatchedRunNeverSubmitsAScore) {
    TempFolder folder;
    app::SimOptions options = LevelOptions(1);
    options.trace = false;
    ASSERT_EQ(app::ParseBot("perfect", options.bot), "");
    const Recorded recorded = Record(options, folder.path);
    ASSERT_EQ(recorded.replay.outcome, ReplayOutcome::Finished);

    // The player's game reaches a server; what the watched game would send is seen here, unanswered.
    struct Seen final : services::HttpTransport {
        std::vector<std::string> urls;
        std::vector<Done> done;
        void Begin(services::HttpRequest request, Done d) override {
            urls.push_back(request.url);
            // The callback is kept and not called, so a request would stay in flight like one to a
            // server that does not answer.
            done.push_back(std::move(d));
        }
        void Poll() override {}
        std::size_t InFlight() const override { return done.size(); }
        bool WaitAll(double) override { return done.empty(); }
    } transport;
    // A second folder for the watching player, apart from the one the run was recorded in, so that
    // anything left in it comes from the watching.
    TempFolder player;
    app::GameConfig config{player.path, true};
    // The configuration has both a server and a place for replays, like a real player's. If
    // WatchConfig passed either on, the run would be submitted or kept, and the checks at the end
    // would show it.
    config.servicesUrl = "http://services.test";
    config.transport = &transport;
    config.replays.dataDir = player.path;
    config.systemLanguage = false;

    app::ReplayView view(std::make_shared<const Replay>(recorded.replay));
    ASSERT_FALSE(view.dataDir().empty());
    bool finished = false;
    {
        app::GameWiring game(view.WatchConfig(config, "en"));
        // The view goes in after the game is built and before it starts, so the replay is in
        // control from the first frame.
        view.Install(game);
        game.Start(false);
        // The view should be over soon after the recorded end. The 600 frames beyond it let the
        // closing screens run and stop the loop if the view never ends.
        for (uint32_t frame = 0; frame < recorded.replay.endFrame + 600 && !view.over(); ++frame) {
            view.ReadControls();
            // The view gives the length of each frame, so the watched game steps by the recorded
            // times and not by a clock.
            game.engine().Frame(view.BeginFrame());
            // Remembered once seen, since the game may have left the finished state by the time
            // the view is over.
            finished = finished ||
                       game::GameManager::Instance()->gameState == game::GameManager::GameState::FINISHED;
        }
    }
    EXPECT_TRUE(finished && view.over()) << "the watched run plays to its end";
    // The message is built only when the check fails, and then the list has a first element to
    // show.
    EXPECT_TRUE(transport.urls.empty()) << transport.urls.front();
    // Nor is it kept with the player's runs.
    EXPECT_FALSE(fs::exists(player.path / "replays"));
}

// Re-encodes a replay after a change, with a right checksum.
std::vector<uint8_t> Changed(Replay replay, const std::function<void(Replay&)>& change) {
    // The replay came by value, so each change starts from the run as recorded and the cases do
    // not add up.
    change(replay);
    return game::EncodeReplay(replay);
}

// The replay cut to five frames whose steps are written as given (`runs` runs in the format written
// now), its actions dropped, with a right checksum.
std::vector<uint8_t> WithSteps(Replay replay, uint8_t runs, const std::vector<uint8_t>& written) {
    replay.layoutFrame = 0;
    // Frames count from 0, so an end at 4 makes five frames, the number the written steps are
    // measured against.
    replay.endFrame = 4;
    replay.steps.clear();
    replay.events.clear();
    std::vector<uint8_t> bytes = game::EncodeReplay(replay);
    // The checksum, and the counts of no steps and no actions.
    bytes.resize(bytes.size() - crypto_generichash_BYTES_MIN - 2);
    bytes.push_back(runs);
    // For example, Varint(2 * 8 + 6) is a run of 3 frames with a new step, and Varint(2 * 16667)
    // makes that step 16667 microseconds more than the last. A difference can be negative, so it
    // is written doubled. A following run of 2 frames completes the five.
    bytes.insert(bytes.end(), written.begin(), written.end());
    bytes.push_back(0);
    uint8_t sum[crypto_generichash_BYTES_MIN];
    // Computed last, over everything before it. With a right checksum the reader gets as far as
    // the steps, and refuses the replay for what they say.
    crypto_generichash(sum, sizeof sum, bytes.data(), bytes.size(), nullptr, 0);
    bytes.insert(bytes.end(), sum, sum + sizeof sum);
    return bytes;
}

// A number as the format writes it (LEB128), and a float's four bytes.
std::vector<uint8_t> Varint(uint64_t v) {
    std::vector<uint8_t> out;
    // Seven bits to a byte, lowest first, with the top bit set while more follow. 33334, which is
    // 2 * 16667, leaves 0x36, 0x04 and 0x02, and is written as B6 84 02.
    for (; v >= 0x80; v >>= 7) {
        out.push_back(static_cast<uint8_t>(v | 0x80));
    }
    out.push_back(static_cast<uint8_t>(v));
    return out;
}
std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// Copies the float in the machine's own byte order. A cast to a byte pointer would do the same,
// but memcpy fits the size exactly.
std::vector<uint8_t> FloatBytes(float f) {
    uint8_t b[4];
    std::memcpy(b, &f, 4);
    return {b[0], b[1], b[2], b[3]};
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
    // Changes one bit in the middle and leaves the checksum as it was, so the checksum has to
    // notice.
    flipped[flipped.size() / 2] ^= 0x10;
    std::vector<uint8_t> oversized = recorded.bytes;
    // One byte over the limit is enough. The reason expected is the size and not the checksum, so
    // the size has to be looked at first.
    oversized.resize(game::kReplayMaxBytes + 1);
    const std::string text = "not a replay at all";

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        app::ReplayVerdict verdict;
        const char* says;
    };
    // The cases fall in three groups. Bytes damaged without a new checksum are no replay. Neither
    // are those with a right checksum whose content breaks the format. A well-formed replay that
    // claims something its run does not reach is read and played, and then not verified. The step
    // that is too long starts at 200000 microseconds and adds 150000, which makes 350000 and
    // passes a third of a second, about 333333.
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
                     // Five frames past the end, in a replay otherwise intact, so only the rule
                     // about the end can refuse it.
                     r.events.push_back({r.endFrame + 5, game::ReplayAction::Drink});
                 }),
         app::ReplayVerdict::NotAReplay, "after its end"},
        {"a better result claimed",
         Changed(replay, [](Replay& r) { r.percent = 100, r.score = r.score + 3; }),
         app::ReplayVerdict::NotVerified, "claims finished with 100 %"},
        {"an action taken out", Changed(replay, [](Replay& r) { r.events.erase(r.events.begin() + 10); }),
         app::ReplayVerdict::NotVerified, "the run reaches"},
        {"as recorded, in the first format", game::EncodeReplay(replay, 1), app::ReplayVerdict::Verified,
         "verified: level 1: finished with 94 %"},
        {"a changed byte, in the first format",
         [&] {
             std::vector<uint8_t> bytes = game::EncodeReplay(replay, 1);
             bytes[bytes.size() / 2] ^= 0x10;
             return bytes;
         }(),
         app::ReplayVerdict::NotAReplay, "changed or cut short"},
        {"a newer format",
         [&] {
             // The checksum is not renewed, yet the reason expected is the newer format. The
             // version must therefore be read before the checksum, whose place and kind a later
             // format may change.
             std::vector<uint8_t> bytes = recorded.bytes;
             bytes[4] = game::kReplayFormatVersion + 1;
             return bytes;
         }(),
         app::ReplayVerdict::NotAReplay, "written by a newer game"},
        // A run of steps is (frames - 1) x 8 + 0..5 for one of the last six steps, 6 for whole microseconds
        // from the last, 7 for a float.
        {"a step that repeats one not yet had", WithSteps(replay, 1, Varint(4 * 8 + 0)),
         app::ReplayVerdict::NotAReplay, "breaks the replay format: a step repeats one it has not had"},
        {"whole microseconds written as a float",
         WithSteps(replay, 1, Varint(4 * 8 + 7) + FloatBytes(static_cast<float>(16667 / 1e6))),
         app::ReplayVerdict::NotAReplay, "a step of whole microseconds is written out"},
        {"a new step that is one of the last",
         WithSteps(replay, 2, Varint(2 * 8 + 6) + Varint(2 * 16667) + Varint(1 * 8 + 6) + Varint(0)),
         app::ReplayVerdict::NotAReplay, "a step is written out that it repeats"},
        {"a step over a third of a second",
         WithSteps(replay, 2,
                   Varint(2 * 8 + 6) + Varint(2 * 200000) + Varint(1 * 8 + 6) + Varint(2 * 150000)),
         app::ReplayVerdict::NotAReplay, "a step is not a frame time from 0 to 1/3 s"},
        {"steps short of the end", WithSteps(replay, 1, Varint(3 * 8 + 6) + Varint(2 * 16667)),
         app::ReplayVerdict::NotAReplay, "its steps cover 4 frames, not the 5 to its end"},
        {"an outcome claimed earlier",
         Changed(replay,
                 [](Replay& r) {
                     // The end, the steps and the actions are shortened together, so the replay
                     // still keeps the format and is really played. Left as they were, the steps
                     // or actions would be refused before that. The fixed clock gives a single run
                     // of steps, long enough to lose 60 frames.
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
    // The status is 2 for bytes that are no replay and 0 for a verified run. The command takes a
    // file's path as well as a link.
    EXPECT_EQ(app::VerifyReplayCommand(file.string(), out), 2);
    const std::string said = out.str();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    // Empties the stream, since the next check looks at the start of the output.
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
    // The smallest replay that holds together: one frame and its one step. The store only encodes
    // and lists it and never plays it.
    replay.steps = {{1, 1.0f / 60.0f}};
    replay.random = {1, 2, 3, 4};
    auto keep = [&store](Replay r) { EXPECT_TRUE(store.Keep(r, game::EncodeReplay(r))); };
    // Even i are level 1 and odd i level 2, and every third run fails. The 22 runs are numbered
    // from 1, so keeping the last twenty drops runs 1 and 2, and the list is the two bests
    // followed by runs 3 to 22.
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
    // Starts with the letters and version of a replay and then breaks off, so it is recognised and
    // found damaged.
    WriteBytes(folder.path / "replays" / "best-01.blr", {'B', 'L', 'R', 'P', 1, 2, 3});
    EXPECT_EQ(store.List().size(), 21u);
    // The sink holds a reference to the lines above, so it has to go before they do. Removing it
    // here also keeps later log lines out of the count.
    Log::RemoveSink(sink);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("best-01.blr.corrupt-1"), std::string::npos) << lines[0];
    EXPECT_TRUE(fs::exists(folder.path / "replays" / "best-01.blr.corrupt-1"));
    replay.levelIndex = 0;
    replay.outcome = ReplayOutcome::Finished;
    // Lower than the 70 that was best before. It is kept as the best only because the damaged file
    // no longer holds the place.
    replay.percent = 51;
    keep(replay);
    EXPECT_EQ(store.BestBytes(0).has_value(), true);

    std::ostringstream listed;
    EXPECT_EQ(app::PrintReplays(folder.path, listed), 0);
    // One object stands on each line and the best of level 1 comes first. Parsing it makes the
    // order of keys and the spacing irrelevant. The time is the last value the loop set, 1000 + 21
    // = 1021 seconds, which is 17 minutes and 1 second.
    const nlohmann::json first = nlohmann::json::parse(listed.str().substr(0, listed.str().find('\n')));
    EXPECT_EQ(first,
              nlohmann::json::parse(R"({"file":"best-01.blr","level":1,"outcome":"finished","percent":51,
                                               "frames":1,"recorded_at":"1970-01-01T00:17:01Z"})"));
}

TEST(Replays, ALinkCarriesTheRunInAnyOfItsForms) {
    Replay replay;
    // Three frames, matching an end at frame 2 when counting from 0.
    replay.steps = {{3, 0.02f}};
    replay.endFrame = 2;
    replay.random = {9, 9, 9, 9};
    replay.events = {{1, game::ReplayAction::Smash, game::ReplayPhase::Update}};
    const std::vector<uint8_t> bytes = game::EncodeReplay(replay);
    const std::string fragment = game::ReplayLinkFragment(bytes);
    // Only characters that need no escaping in a link may appear, so the link survives being
    // copied and sent.
    EXPECT_EQ(
        fragment.find_first_not_of("#=abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_"),
        std::string::npos);
    // The forms are a whole link, the fragment alone, the fragment without its "#", the bare data
    // after the 8 characters of "#replay=", and a link with another parameter behind the data,
    // which has to be cut off at the "&".
    for (const std::string& link : {"https://example.org/play/" + fragment, fragment, fragment.substr(1),
                                    fragment.substr(8), "https://example.org/" + fragment + "&from=share"}) {
        SCOPED_TRACE(link);
        EXPECT_EQ(game::ReplayBytesFromLink(link), bytes);
    }
    // A link without data, and one with characters outside the alphabet, give no value at all and
    // not a shortened run.
    EXPECT_FALSE(game::ReplayBytesFromLink("https://example.org/#replay=").has_value());
    EXPECT_FALSE(game::ReplayBytesFromLink("#replay=not base64!").has_value());
}

} // namespace
} // namespace bl::scenario
