/*
 * Turns the hooks' calls into a Replay while a level runs, and feeds a recorded one back through
 * the same hooks. When recording, a transition opens a run, the frames add their steps, the layout
 * marks it as a level, and Close fills in the result, encodes it and hands it on. When playing,
 * binary searches find a frame's step and events, and a flag per event keeps it from being taken
 * twice. Both sides count frames from the engine's frame clock at the press, and the hooks ask the
 * current player before the recorder.
 */
#include "game/ReplayRecorder.h"

#include "engine/core/Application.h"
#include "engine/core/Time.h"
#include "engine/scene/Engine.h"
#include "engine/ui/Canvas.h"
#include "game/BottleActions.h"
#include "game/GameController.h"
#include "game/GameManager.h"
#include "game/Ranks.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace bl::game {
namespace {

// Neither pointer owns its object. A recorder clears its own when it is destroyed; a player must
// be unset with SetCurrent(nullptr) before it goes.
ReplayRecorder* s_recorder = nullptr;
ReplayPlayer* s_player = nullptr;

// The insets the screens stand back by: those of the first root canvas that keeps to the safe area.
std::array<uint16_t, 4> CurrentSafeArea() {
    for (const Canvas* canvas : Canvas::enabledCanvases()) {
        if (!canvas->aboveAll() && canvas->isRootCanvas()) {
            const SafeAreaInsets inset = canvas->safeArea();
            // Rounded and clamped before the cast, so the value fits 16 bits: 47.6 gives 48, and
            // -2 gives 0.
            auto px = [](float v) { return static_cast<uint16_t>(std::clamp(std::lround(v), 0L, 16384L)); };
            return {px(inset.left), px(inset.right), px(inset.bottom), px(inset.top)};
        }
    }
    return {};
}

} // namespace

ReplayRecorder::ReplayRecorder(ReplayRecorderConfig config) : _config(std::move(config)) {
    if (!_config.dataDir.empty()) {
        _store.emplace(_config.dataDir);
    }
}

ReplayRecorder::~ReplayRecorder() {
    if (s_recorder == this) {
        s_recorder = nullptr;
    }
}

ReplayRecorder* ReplayRecorder::Current() { return s_recorder; }

void ReplayRecorder::SetCurrent(ReplayRecorder* recorder) { s_recorder = recorder; }

// With the press at frame count 500, an action inside frame 512 gets 12; one after that frame's
// EndFrame, with the clock still at 512, gets 13.
uint32_t ReplayRecorder::FrameNow() const {
    // An action between two frames counts in the frame after it.
    return static_cast<uint32_t>(Time::frameCount() - _startFrameCount + (_inFrame ? 0 : 1));
}

void ReplayRecorder::BeginFrame() {
    _inFrame = true;
    _inUpdate = false;
    if (!_run) {
        return;
    }
    const float step = Time::unscaledDeltaTime();
    std::vector<ReplayStepRun>& steps = _run->steps;
    // Steps must match exactly to share a run, and since 0.0 == -0.0 the sign is compared too.
    // Steps of 0.25, 0.25 and 0.5 become {2, 0.25} and {1, 0.5}.
    if (!steps.empty() && steps.back().seconds == step && std::signbit(steps.back().seconds) == std::signbit(step)) {
        ++steps.back().frames;
    } else {
        steps.push_back({1, step});
    }
    // A run longer than a replay may hold is kept up to here, as left.
    if (ReplayFrames(*_run) >= kReplayMaxFrames || ReplaySeconds(*_run) > kReplayMaxSeconds - 1.0) {
        if (_levelStarted) {
            Close(ReplayOutcome::None);
        } else {
            // No level was laid out since the transition, so there is nothing to keep.
            _run.reset();
        }
    }
}

void ReplayRecorder::UpdatesBegin() { _inUpdate = true; }

void ReplayRecorder::EndFrame() {
    _inFrame = false;
    _inUpdate = false;
}

void ReplayRecorder::Finish() {
    if (_run && _levelStarted) {
        Close(ReplayOutcome::None);
    }
    _run.reset();
}

// A level still running is closed as left before its run is replaced. A transition outside a frame
// opens no run, because frame 0 has to be the frame that is running.
void ReplayRecorder::TransitionStarted() {
    if (_run && _levelStarted) {
        Close(ReplayOutcome::None);
    }
    _run.reset();
    _levelStarted = false;
    if (!_inFrame) {
        return;
    }
    Replay run;
    run.fingerprint = RulesFingerprint();
    run.source = _config.source;
    run.seed = _config.seed;
    run.services = _config.services;
    run.rating = _config.rating;
    run.simStepSeconds = _config.simStepSeconds;
    run.startTime = Time::time();
    run.startUnscaledTime = Time::unscaledTime();
    // BeginFrame has already passed for this frame, so the step of frame 0 is added here; later
    // ones come from BeginFrame.
    run.steps.push_back({1, Time::unscaledDeltaTime()});
    _startFrameCount = Time::frameCount();
    _run = std::move(run);
}

// The first layout after a transition counts and later ones are ignored, so the random state and
// layout frame stay those of the level's start.
void ReplayRecorder::LevelLaidOut(int32_t levelIndex) {
    if (!_run || _levelStarted) {
        return;
    }
    _levelStarted = true;
    Replay& run = *_run;
    run.levelIndex = levelIndex;
    // ReplayPlayer::LevelLaidOut puts this state back at the same hook, so playback draws the same
    // numbers from there on.
    run.random = Random::GetState();
    run.layoutFrame = FrameNow();
    run.screenWidth = _config.screenWidth > 0 ? _config.screenWidth : Screen::width();
    run.screenHeight = _config.screenHeight > 0 ? _config.screenHeight : Screen::height();
    const Resolution display = Screen::currentResolution();
    run.displayWidth = _config.displayWidth > 0 ? _config.displayWidth : display.width;
    run.displayHeight = _config.displayHeight > 0 ? _config.displayHeight : display.height;
    run.safeArea = CurrentSafeArea();
}

// Actions before the layout are kept too, as the run is open since the press. Events are appended
// in frame order, which the player's binary search relies on.
void ReplayRecorder::ActionTaken(ReplayAction action) {
    if (!_run || _run->events.size() >= kReplayMaxFrames) {
        return;
    }
    const ReplayPhase phase = !_inFrame ? ReplayPhase::BeforeFrame : _inUpdate ? ReplayPhase::Update : ReplayPhase::Input;
    _run->events.push_back({FrameNow(), action, phase});
}

void ReplayRecorder::LevelEnded(ReplayOutcome outcome) {
    if (_run && _levelStarted) {
        Close(outcome);
    }
}

// Needs an open run. It is moved out and reset first, so onKept already finds the recorder without
// one.
void ReplayRecorder::Close(ReplayOutcome outcome) {
    Replay run = std::move(*_run);
    _run.reset();
    _levelStarted = false;
    // Not FrameNow(), which between frames would name the next frame: closing after frame 12 has
    // ended gives 12, not 13.
    run.endFrame = static_cast<uint32_t>(Time::frameCount() - _startFrameCount);
    // Taken between frames after the last one: that frame never came.
    std::erase_if(run.events, [&run](const ReplayEvent& e) { return e.frame > run.endFrame; });
    run.outcome = outcome;
    run.recordedAt = static_cast<int64_t>(std::time(nullptr));
    if (const GameManager* gm = GameManager::Instance()) {
        run.score = gm->Score();
        run.missedDrinks = gm->MissedDrinks();
        run.waterDrank = gm->WaterDrank();
        run.percent = gm->DrinksCount() > 0 ? Percentage(gm->Score(), gm->DrinksCount()) : 0;
    }
    // The same bytes serve the link and the store, and are kept even when there is no data folder.
    _lastRun = EncodeReplay(run);
    if (_store) {
        _store->Keep(run, _lastRun);
    }
    if (onKept) {
        onKept(run);
    }
}

// _taken is sized from _replay, which works because _replay is declared, and so initialized,
// first. Runs of 3 and 2 frames give _stepEnds 3 and 5.
ReplayPlayer::ReplayPlayer(Replay replay) : _replay(std::move(replay)), _taken(_replay.events.size(), false) {
    uint64_t end = 0;
    for (const ReplayStepRun& run : _replay.steps) {
        end += run.frames;
        _stepEnds.push_back(end);
    }
}

ReplayPlayer* ReplayPlayer::Current() { return s_player; }

void ReplayPlayer::SetCurrent(ReplayPlayer* player) { s_player = player; }

void ReplayPlayer::Started() { _startFrameCount = Time::frameCount(); }

long ReplayPlayer::Frame() const { return started() ? Time::frameCount() - _startFrameCount : -1; }

double ReplayPlayer::StepSeconds(long frame) const {
    if (_replay.steps.empty()) {
        return 1.0 / 60.0;
    }
    if (frame < 0) {
        return _replay.steps.front().seconds;
    }
    // Finds the first end beyond the frame. With ends 3 and 5, frame 2 falls in the first run,
    // frame 3 in the second, and frame 5 is past the end.
    const auto it = std::upper_bound(_stepEnds.begin(), _stepEnds.end(), static_cast<uint64_t>(frame));
    if (it == _stepEnds.end()) {
        return _replay.steps.back().seconds;
    }
    return _replay.steps[static_cast<size_t>(it - _stepEnds.begin())].seconds;
}

// Needs the events sorted by frame. A frame without events gives an empty range, so callers' loops
// do nothing.
std::pair<size_t, size_t> ReplayPlayer::FrameEvents(long frame) const {
    if (!started() || frame < 0) {
        return {0, 0};
    }
    const auto& events = _replay.events;
    const auto first = std::lower_bound(events.begin(), events.end(), frame,
                                        [](const ReplayEvent& e, long f) { return long(e.frame) < f; });
    const auto last = std::upper_bound(first, events.end(), frame,
                                       [](long f, const ReplayEvent& e) { return f < long(e.frame); });
    return {static_cast<size_t>(first - events.begin()), static_cast<size_t>(last - events.begin())};
}

void ReplayPlayer::TakeActions(ReplayPhase phase) {
    // Before a frame begins, the frame clock still stands at the one before.
    const auto [first, last] = FrameEvents(phase == ReplayPhase::BeforeFrame ? Frame() + 1 : Frame());
    for (size_t i = first; i < last; ++i) {
        const ReplayEvent& e = _replay.events[i];
        const bool pauseOrResume = e.action == ReplayAction::Pause || e.action == ReplayAction::Resume;
        // Drinks and smashes of the update phase wait for their components' step.
        const bool now = e.phase == phase && (phase != ReplayPhase::Update || pauseOrResume);
        // A pause or resume recorded in the update phase is taken in the input call of its frame;
        // the update call then finds it marked.
        const bool pauseFromUpdate = phase == ReplayPhase::Input && e.phase == ReplayPhase::Update && pauseOrResume;
        if (!_taken[i] && (now || pauseFromUpdate)) {
            // Marked before it is taken, so a call back into the player during the action cannot
            // take it again.
            _taken[i] = true;
            Take(e.action);
        }
    }
}

// Repeated presses of one kind in a frame are all taken, in recorded order.
void ReplayPlayer::TakeUpdatePresses(ReplayAction action) {
    const auto [first, last] = FrameEvents(Frame());
    for (size_t i = first; i < last; ++i) {
        const ReplayEvent& e = _replay.events[i];
        if (!_taken[i] && e.phase == ReplayPhase::Update && e.action == action) {
            _taken[i] = true;
            Take(action);
        }
    }
}

// The flag is up while the component acts, so that its call to replays::TakeAction is let through.
// If the component is not found, nothing happens and the event stays spent.
void ReplayPlayer::Take(ReplayAction action) {
    if (!Engine::HasCurrent()) {
        return;
    }
    Engine& engine = Engine::Current();
    _taking = true;
    switch (action) {
    case ReplayAction::Drink:
        if (auto* drink = engine.FindObjectOfType<Drink>()) {
            drink->DoRaycast();
        }
        break;
    case ReplayAction::Smash:
        if (auto* smash = engine.FindObjectOfType<Smash>()) {
            smash->DoRaycast();
        }
        break;
    case ReplayAction::Pause:
        if (auto* controller = engine.FindObjectOfType<GameController>()) {
            controller->PauseGame();
        }
        break;
    case ReplayAction::Resume:
        if (auto* controller = engine.FindObjectOfType<GameController>()) {
            controller->ContinueGame();
        }
        break;
    }
    _taking = false;
}

// Works once, and only after Started; a second layout must not rewind the generator in mid-run.
void ReplayPlayer::LevelLaidOut() {
    if (!_laidOut && started()) {
        _laidOut = true;
        Random::SetState(_replay.random);
    }
}

// The first outcome stands, and one before the layout is ignored. Score and percent are read as
// Close reads them, so they can be compared with the recorded ones.
void ReplayPlayer::LevelEnded(ReplayOutcome outcome) {
    if (_reached || !_laidOut) {
        return;
    }
    Reached reached;
    reached.outcome = outcome;
    reached.frame = Frame();
    if (const GameManager* gm = GameManager::Instance()) {
        reached.score = gm->Score();
        reached.missedDrinks = gm->MissedDrinks();
        reached.waterDrank = gm->WaterDrank();
        reached.percent = gm->DrinksCount() > 0 ? Percentage(gm->Score(), gm->DrinksCount()) : 0;
    }
    _reached = reached;
}

namespace replays {

bool TakeAction(ReplayAction action) {
    // During playback the answer is true just for the replay's own actions, and the recorder is
    // not told of them.
    if (s_player != nullptr) {
        return s_player->taking();
    }
    if (s_recorder != nullptr) {
        s_recorder->ActionTaken(action);
    }
    return true;
}

bool PlayerControlsAct() { return s_player == nullptr; }

void TakeReplayPresses(ReplayAction action) {
    if (s_player != nullptr) {
        s_player->TakeUpdatePresses(action);
    }
}

void TransitionStarted() {
    // The player gets no call here: its frame 0 is set through Started.
    if (s_player == nullptr && s_recorder != nullptr) {
        s_recorder->TransitionStarted();
    }
}

void LevelLaidOut(int32_t levelIndex) {
    if (s_player != nullptr) {
        s_player->LevelLaidOut();
    } else if (s_recorder != nullptr) {
        s_recorder->LevelLaidOut(levelIndex);
    }
}

void LevelEnded(ReplayOutcome outcome) {
    if (s_player != nullptr) {
        s_player->LevelEnded(outcome);
    } else if (s_recorder != nullptr) {
        s_recorder->LevelEnded(outcome);
    }
}

} // namespace replays

} // namespace bl::game
