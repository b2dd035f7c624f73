/*
 * Drives the game one simulated frame at a time and writes what happens as JSON lines. RunTo calls
 * Setup, which hooks trace, log and time scale, then builds and starts the game. Loop then
 * alternates BeginFrame, which feeds keys and taps, with the engine's Frame, which calls back into
 * InputPhase for handler calls and the bot. Trace records come back through OnRecord, which notes
 * the outcome and raises the stop flag that Loop tests before its next frame. The hooks are
 * process-wide, so one runner is live at a time; its destructor takes them down.
 */
#include "app/SimRunner.h"

#include "app/GameWiring.h"
#include "app/SimBot.h"
#include "app/SimSummary.h"
#include "content/Scenes.h"
#include "engine/core/Application.h"
#include "engine/core/Input.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/core/Trace.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/scene/Engine.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UIAutomation.h"
#include "game/ReplayRecorder.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <ostream>
#include <unistd.h>

namespace bl::app {
namespace {

// Rounds to a millionth of a second so that records show short, stable times: frame 1 at 1/60 s
// prints as 0.016667.
double Round6(double t) {
    return std::round(t * 1e6) / 1e6;
}

// mkdtemp replaces the X's inside the string itself and creates the folder, so the pattern is also
// the result. An empty path means failure, which Setup turns into exit status 1.
std::filesystem::path MakeTempDataDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "bottleline-sim-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        return {};
    }
    return pattern;
}

} // namespace

// Holds references to the options and the stream, so both must outlive the runner. The hooks and
// callbacks capture its address, so it must stay where it was allocated.
struct SimRunner::Impl {
    const SimOptions& options;
    std::ostream& out;
    std::filesystem::path dataDir;
    bool ownsDataDir = false;
    std::unique_ptr<GameWiring> game;
    // Trace is given the address of this member, so it has to stay in place until the destructor
    // clears the sink.
    Trace::Sink sink;
    int logSink = -1;
    // Frames begun so far: 0 until the first BeginFrame, then counted from 1.
    long frame = 0;
    // Index of the first script line not yet taken. It moves forward and halts at a line that is
    // not due, so a line with an earlier time placed after it waits too.
    size_t nextInput = 0;
    bool stop = false;
    bool outOfRealTime = false;
    bool levelCalled = false;
    std::vector<Key> keysToRelease;
    double nextSample = 0.0;
    std::string outcome = "none";
    std::unique_ptr<SimBot> bot;
    // With --replay: the recorded run, and whether its frames all take the run's --dt (else each takes
    // its own step, and the time is their sum).
    std::unique_ptr<game::ReplayPlayer> player;
    bool uniformSteps = true;
    double elapsed = 0.0;
    std::chrono::steady_clock::time_point realStart;

    Impl(const SimOptions& o, std::ostream& s) : options(o), out(s) {}

    // With equal steps the time is a product, not a sum, so rounding errors do not pile up over a
    // long run: frame 60 at 1/60 s is 1 s.
    double Seconds() const { return uniformSteps ? static_cast<double>(frame) * options.dt : elapsed; }
    double Now() const { return Round6(Seconds()); }

    // The ordered record keeps t, frame and type in front. A field with one of those names would
    // replace the value set here.
    void Write(std::string_view type, const nlohmann::json& fields) {
        nlohmann::ordered_json record;
        record["t"] = Now();
        record["frame"] = frame;
        record["type"] = type;
        for (auto it = fields.begin(); it != fields.end(); ++it) {
            record[it.key()] = it.value();
        }
        out << record.dump() << '\n';
    }

    // Runs for every trace record, with or without --trace, because the end condition, the outcome
    // and the level start depend on it. Setting stop does not cut the current frame short; Loop
    // sees it before the next one.
    void OnRecord(std::string_view type, const nlohmann::json& fields) {
        const UntilOptions& until = options.until;
        if (until.kind == UntilKind::Buttons && type == "active" && fields.value("value", false)) {
            const std::string object = fields.value("object", "");
            if (object == "successButtons" || object == "failedButtons") {
                stop = true;
            }
        } else if (until.kind == UntilKind::Event && type == "event" &&
                   fields.value("name", "") == until.name) {
            stop = true;
        } else if (until.kind == UntilKind::Scene && type == "scene" &&
                   fields.value("name", "") == until.name) {
            stop = true;
        }
        // A later outcome event replaces an earlier one, so a run over several levels reports its
        // last.
        if (type == "event") {
            const std::string name = fields.value("name", "");
            if (name == "onFinished") {
                outcome = "finished";
            } else if (name == "onBusted") {
                outcome = "busted";
            } else if (name == "onFailed") {
                outcome = "failed";
            }
        }
        // A new game scene needs its level started again, so InputPhase may press the button once
        // more.
        if (type == "scene" && fields.value("name", "") == content::kGameScene) {
            levelCalled = false;
        }
        if (options.trace) {
            Write(type, fields);
            // A test may act on a server's answer while the run goes on.
            if (type == "service" && fields.value("op", "") == "reply") {
                out.flush();
            }
        }
    }

    int Setup() {
        if (options.dataDir) {
            dataDir = *options.dataDir;
            std::error_code ec;
            std::filesystem::create_directories(dataDir, ec);
        } else {
            dataDir = MakeTempDataDir();
            ownsDataDir = true;
            if (dataDir.empty()) {
                Log::Error("sim: cannot create a temporary data folder");
                return 1;
            }
        }
        Log::SetEchoToStderr(false);
        // Log lines join the trace as records while the echo to stderr is off; the destructor
        // removes the sink and turns the echo back on.
        logSink = Log::AddSink([this](LogLevel, std::string_view text) {
            if (options.trace) {
                Write("log", {{"text", std::string(text)}});
            }
        });
        sink = [this](std::string_view type, nlohmann::json fields) { OnRecord(type, fields); };
        Trace::SetSink(&sink);
        Time::SetTimeScaleObserver([](float scale) {
            if (Trace::Enabled()) {
                Trace::Emit("timescale", {{"value", scale}});
            }
        });
        // A run starts afresh: an earlier run in the same process may have quit.
        Application::Reset();
        // The seed and the screen sizes are set before GameWiring is built, so that its
        // construction and the first scene already meet them.
        Random::InitState(options.seed);
        Screen::SetSize(options.screenWidth, options.screenHeight);
        Screen::SetDisplay({options.displayWidth, options.displayHeight});

        // Both were checked when the options were read.
        GameConfig config{
            dataDir, true,
            services::SignInBehaviour::Parse(options.services).value_or(services::SignInBehaviour{}),
            services::RatingPrompt::ParseMode(options.rating).value_or(services::RatingMode::Allow)};
        config.servicesUrl = options.servicesUrl;
        // The runs are kept in a data folder that outlives the run.
        config.replays = {ownsDataDir ? std::filesystem::path() : dataDir,
                          game::ReplaySource::Sim,
                          options.seed,
                          options.services,
                          options.rating,
                          options.frameSeconds ? 0.0 : options.dt,
                          options.screenWidth,
                          options.screenHeight,
                          options.displayWidth,
                          options.displayHeight};
        if (options.replay) {
            player = std::make_unique<game::ReplayPlayer>(*options.replay);
            game::ReplayPlayer::SetCurrent(player.get());
            const game::Replay& replay = *options.replay;
            // The recorded steps are compared at float precision: 1.0 / 60.0 as a double differs
            // from the same value as a float, and every replay at that rate would look uneven. A
            // replay without steps counts as uniform.
            const float step = static_cast<float>(options.dt);
            uniformSteps =
                std::all_of(replay.steps.begin(), replay.steps.end(),
                            [step](const game::ReplayStepRun& run) { return run.seconds == step; });
        }
        // Varying frame times leave no fixed dt to multiply by, so Seconds must read the running
        // sum.
        if (options.frameSeconds) {
            uniformSteps = false;
        }
        // The real-time limit counts from here, so building and starting the game is part of it.
        realStart = std::chrono::steady_clock::now();
        config.language = options.language;
        game = std::make_unique<GameWiring>(config);
        if (options.level) {
            // The stored index counts from 0: --level 5 writes 4. It is saved before Start, so
            // that the first scene finds the level unlocked.
            PlayerPrefs::Default().SetInt("UnlockedLevelIndex", *options.level - 1);
            PlayerPrefs::Default().Save();
        }
        // The bot acts through Call, so its presses are traced and looked up like those of the
        // script.
        bot = std::make_unique<SimBot>(options.bot,
                                       [this](const std::string& action) { Call(action, std::nullopt); });
        game->engine().AddSystem(FramePhase::Input, [this] { InputPhase(); });
        game->Start(options.fromStart);
        return 0;
    }

    // Looks for the handler in the active scene first, then in the persistent one. A missing
    // handler is logged and the run goes on; the call record is written before that check, so a
    // failed call shows in the trace too.
    void Call(const std::string& name, std::optional<int> arg) {
        Scene* scene = game->engine().activeScene();
        const Scene::Handler* handler = scene != nullptr ? scene->FindHandler(name) : nullptr;
        if (handler == nullptr) {
            handler = game->engine().persistentScene().FindHandler(name);
        }
        if (options.trace) {
            Write("call", {{"name", name}, {"arg", arg ? nlohmann::json(*arg) : nlohmann::json(nullptr)}});
        }
        if (handler == nullptr) {
            Log::Warning("sim: no handler '" + name + "' in scene " +
                         (scene != nullptr ? scene->name() : "(none)"));
            return;
        }
        (*handler)(arg);
    }

    // Serves two callers: BeginFrame passes keys and taps, InputPhase everything else.
    void ApplyInput(const InputLine& line) {
        const std::string& a = line.action;
        if (a == "key") {
            // The name was checked when the script was read.
            const Key key = SimKey(line.args[0]).value_or(Key{});
            if (options.trace) {
                Write("call", {{"name", "key"}, {"arg", line.args[0]}});
            }
            Input::PressKey(key);
            keysToRelease.push_back(key);
        } else if (a == "tap") {
            const float x = std::stof(line.args[0]);
            const float y = std::stof(line.args[1]);
            if (options.trace) {
                Write("call", {{"name", "tap"}, {"arg", {x, y}}});
            }
            Input::PushPointer({1000 + line.lineNumber, PointerPhase::Down, x, y});
            pendingTapUps.push_back({1000 + line.lineNumber, PointerPhase::Up, x, y});
        } else if (a == "toggle") {
            // As the player's tap on it would: a hidden or disabled toggle stays as it is.
            if (options.trace) {
                Write("call", {{"name", "toggle"}, {"arg", {line.args[0], line.args[1]}}});
            }
            const std::string problem = FlipToggleAsPlayer(line.args[0], line.args[1] == "on");
            if (!problem.empty()) {
                Log::Warning("sim: toggle " + line.args[0] + " " + line.args[1] + ": " + problem);
            }
        } else {
            // Only the first argument reaches a handler, as an integer; a line without arguments
            // calls it with none.
            std::optional<int> arg;
            if (!line.args.empty()) {
                arg = std::stoi(line.args[0]);
            }
            Call(a, arg);
        }
    }

    std::vector<PointerEvent> pendingTapUps;

    // Ends the last frame's presses before it takes new input. Both lists are emptied before the
    // script is read, so a key or tap added below is held for this frame and let go at the start
    // of the next.
    void BeginFrame() {
        for (const Key key : keysToRelease) {
            Input::ReleaseKey(key);
        }
        keysToRelease.clear();
        Input::BeginFrame();
        for (const PointerEvent& up : pendingTapUps) {
            Input::PushPointer(up);
        }
        pendingTapUps.clear();
        if (player) {
            player->TakeActions(game::ReplayPhase::BeforeFrame);
        }
        ++frame;
        // The frame is counted before its time is read, so a line at 0 s is taken in frame 1. At
        // 1/60 s a line at 0.5 s is taken in frame 30; the small tolerance in the comparison below
        // keeps rounding from moving it to frame 31.
        const double t = Seconds();
        // Keys and fingers reach the platform's input state before the frame; everything else is called
        // from the frame's input phase, at the frame's time, as a button handler would be.
        while (nextInput < options.input.size() && options.input[nextInput].seconds <= t + 1e-9) {
            const InputLine& line = options.input[nextInput];
            if (line.action == "key" || line.action == "tap") {
                ApplyInput(line);
            } else {
                // Points into the script, which does not change during a run, so the pointer holds
                // until InputPhase uses it.
                dueCalls.push_back(&line);
            }
            ++nextInput;
        }
    }

    // The sim's part of the frame's input phase: the level's start, scripted handler calls, the bot.
    void InputPhase() {
        // The level is started from the first frame of the game scene.
        Scene* scene = game->engine().activeScene();
        if (options.level && !levelCalled && scene != nullptr && scene->name() == content::kGameScene) {
            // Set before the call, so that a game-scene record sent during it can still clear the
            // flag.
            levelCalled = true;
            if (player) {
                // The replay stands where the recording began: the clocks of the press, its frame 0.
                Time::SetClocks(options.replay->startTime, options.replay->startUnscaledTime);
                ApplyReplaySafeArea();
                // The clocks, the safe area and the player's start all come before the press,
                // because the recording counts its frames from that press.
                player->Started();
            }
            Call("ContinueGameClicked", std::nullopt);
        }
        if (player) {
            // Within a frame the replay acts first, then the script, then the bot, so the bot
            // decides after both.
            player->TakeActions(game::ReplayPhase::Input);
            // The stop waits for the replay to have started. With an endFrame of 1200 and no
            // outcome reached, it is raised in replay frame 1201.
            if (options.stopAfterReplay && player->started() &&
                (player->reached() || player->Frame() > static_cast<long>(options.replay->endFrame))) {
                stop = true;
            }
        }
        for (const InputLine* line : dueCalls) {
            ApplyInput(*line);
        }
        dueCalls.clear();
        bot->Step();
    }

    std::vector<const InputLine*> dueCalls;

    // The insets the recorded run's screens stood back by.
    void ApplyReplaySafeArea() {
        const std::array<uint16_t, 4>& inset = options.replay->safeArea;
        // The OR is zero only when all four insets are, and then the canvases are left as they
        // are.
        if ((inset[0] | inset[1] | inset[2] | inset[3]) == 0) {
            return;
        }
        const SafeAreaInsets insets{float(inset[0]), float(inset[1]), float(inset[2]), float(inset[3])};
        for (Canvas* canvas : Canvas::enabledCanvases()) {
            if (!canvas->aboveAll() && canvas->isRootCanvas()) {
                canvas->SetSafeArea(insets);
            }
        }
    }

    // The frame time of the next frame: the run's --dt, or with a replay that frame's recorded step.
    double NextStep() const {
        // Called before BeginFrame counts the frame, hence frame + 1. A replay takes precedence
        // over frameSeconds.
        if (!player && options.frameSeconds) {
            return options.frameSeconds(frame + 1);
        }
        if (!player || uniformSteps) {
            return options.dt;
        }
        // Until the replay has started, frames take the step recorded for frame 0; after that,
        // each takes the step of the replay frame about to run.
        return player->StepSeconds(player->started() ? player->Frame() + 1 : 0);
    }

    // With a server, what the frame sent is answered before the next frame, however fast the machine:
    // the run waits for the replies, and one that does not come in time counts as no answer.
    static constexpr double kServerWaitSeconds = 15.0;
    void AnswerServerRequests() {
        // Returns at once without a server or with nothing in flight. A timeout is logged and does
        // not end the run.
        if (services::ServicesServer* server = game->server(); server != nullptr && server->InFlight() > 0) {
            if (!server->WaitAll(kServerWaitSeconds)) {
                Log::Warning("sim: the server did not answer within " +
                             std::to_string(int(kServerWaitSeconds)) + " s");
            }
        }
    }

    // Runs frames until a stop flag, a time limit or a quit request. The time is tested before
    // each frame: an end of 1 s at 1/60 s runs exactly 60 frames, and an end of 0 runs none.
    int Loop(double endSeconds) {
        while (!stop) {
            const double t = Seconds();
            if (t + 1e-9 >= endSeconds || t + 1e-9 >= options.maxSeconds) {
                break;
            }
            // The real clock is read once in 256 frames to keep the test cheap, so a run can pass
            // the limit by up to that many frames.
            if (options.maxRealSeconds > 0.0 && (frame & 255) == 0 &&
                std::chrono::duration<double>(std::chrono::steady_clock::now() - realStart).count() >
                    options.maxRealSeconds) {
                Log::Warning("sim: stopped after " + std::to_string(options.maxRealSeconds) +
                             " s of real time");
                outOfRealTime = true;
                break;
            }
            const double step = NextStep();
            // Added before BeginFrame, which with varying steps reads this sum as the new frame's
            // own time.
            elapsed += static_cast<double>(static_cast<float>(step));
            BeginFrame();
            game->engine().Frame(step);
            AnswerServerRequests();
            // The first sample comes with frame 1. For 0.5 s at 1/60 s the next ones follow at
            // frames 30 and 60. At most one is written per frame, even when the interval is
            // shorter than a frame.
            if (options.sampleSeconds > 0.0 && Now() + 1e-9 >= nextSample) {
                nextSample += options.sampleSeconds;
                WriteSample(*this);
            }
            if (Application::quitRequested()) {
                break;
            }
        }
        return 0;
    }

    ~Impl() {
        // The game goes first, while the hooks, the player and the data folder it may use are
        // still there. Records sent during its teardown still reach the output stream.
        game.reset();
        // Clears the current player only if it is this run's own.
        if (player && game::ReplayPlayer::Current() == player.get()) {
            game::ReplayPlayer::SetCurrent(nullptr);
        }
        Trace::SetSink(nullptr);
        Time::SetTimeScaleObserver(nullptr);
        if (logSink >= 0) {
            Log::RemoveSink(logSink);
        }
        Log::SetEchoToStderr(true);
        // A folder given with the options is kept; only the temporary one is removed.
        if (ownsDataDir) {
            std::error_code ec;
            std::filesystem::remove_all(dataDir, ec);
        }
    }

    static void WriteSample(Impl& self) { self.Write("sample", SampleFields()); }
};

SimRunner::SimRunner(const SimOptions& options, std::ostream& out) : _impl(new Impl(options, out)) {}

SimRunner::~SimRunner() {
    delete _impl;
}

// The summary is written from the callback because SummaryFields reads the live game.
int SimRunner::Run() {
    return RunTo(_impl->options.maxSeconds, [this] {
        _impl->Write("summary", SummaryFields(_impl->outcome));
        return 0;
    });
}

// Null until Setup has run; afterwards the runner owns the player, so the pointer is valid as long
// as the runner.
const game::ReplayPlayer* SimRunner::replayPlayer() const {
    return _impl->player.get();
}

bool SimRunner::outOfRealTime() const {
    return _impl->outOfRealTime;
}

// When Setup fails, its status is returned and atEnd is not called. Setup does not reset the frame
// count or the script position, so a runner serves one run.
int SimRunner::RunTo(double seconds, const std::function<int()>& atEnd) {
    if (const int status = _impl->Setup(); status != 0) {
        return status;
    }
    double end = seconds;
    if (_impl->options.until.kind == UntilKind::Seconds) {
        // --until can only shorten the run: 30 s against a limit of 900 s ends it at 30.
        end = std::min(end, _impl->options.until.seconds);
    }
    _impl->Loop(end);
    // The run ends once what it sent has been answered.
    _impl->game->FinishServices(Impl::kServerWaitSeconds);
    // The game is torn down in the destructor, not here, so atEnd can still read its scenes.
    const int status = atEnd();
    _impl->out.flush();
    return status;
}

} // namespace bl::app
