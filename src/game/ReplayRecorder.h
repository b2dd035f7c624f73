#pragma once
// Every level played is recorded, whoever plays it (touch, keys, gamepad, `sim --input`, the bot), and a
// recorded run can be played back in its place.
//
// ReplayRecorder follows the game through a few calls from the game's code (the hooks below): a screen
// transition starts (a level may be starting: the press is frame 0), a level is laid out (it did start),
// an action is taken, the level ends. When the level ends, or is left, or the game ends during it, the
// run goes to the data folder's replays/ (ReplayStore). ReplayPlayer is the other side: while one is
// current, the recorder records nothing, the player's own presses are refused and the player's recorded
// actions are taken at their frames instead. Main thread only.

#include "game/Replay.h"
#include "game/ReplayStore.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace bl::game {

struct ReplayRecorderConfig {
    /// The data folder; empty: runs are recorded but not kept.
    std::filesystem::path dataDir;
    ReplaySource source = ReplaySource::Sim;
    /// How `sim` runs (kept in each replay so that its replay prints what the run printed).
    uint64_t seed = 1;
    std::string services = "signed-in";
    std::string rating = "allow";
    double simStepSeconds = 0.0;
    /// `sim`'s --screen and --display, as the run began; 0: the screen's size when the level is laid out.
    int32_t screenWidth = 0, screenHeight = 0, displayWidth = 0, displayHeight = 0;
};

class ReplayRecorder {
public:
    explicit ReplayRecorder(ReplayRecorderConfig config);
    ~ReplayRecorder();
    ReplayRecorder(const ReplayRecorder&) = delete;
    ReplayRecorder& operator=(const ReplayRecorder&) = delete;

    /// The recorder the hooks feed; nullptr for none (nothing is recorded).
    static ReplayRecorder* Current();
    static void SetCurrent(ReplayRecorder* recorder);

    /// The frame begins (first thing in its input) and ends (after everything in it).
    void BeginFrame();
    /// The frame's components begin their steps (the actions' keys are read there).
    void UpdatesBegin();
    void EndFrame();
    /// The game ends: a level still running is kept as left.
    void Finish();

    void TransitionStarted();
    void LevelLaidOut(int32_t levelIndex);
    void ActionTaken(ReplayAction action);
    void LevelEnded(ReplayOutcome outcome);

    /// The bytes of the last run kept, for a link to it; empty before the first.
    const std::vector<uint8_t>& lastRun() const { return _lastRun; }
    /// Called with each run as it is kept (after it is written).
    std::function<void(const Replay&)> onKept;

private:
    void Close(ReplayOutcome outcome);
    uint32_t FrameNow() const;

    ReplayRecorderConfig _config;
    std::optional<ReplayStore> _store;
    // The run being recorded since the last transition; `levelStarted` once it laid out a level.
    std::optional<Replay> _run;
    bool _levelStarted = false;
    long _startFrameCount = 0;
    bool _inFrame = false;
    bool _inUpdate = false;
    std::vector<uint8_t> _lastRun;
};

/// Plays a recorded run in place of the player: the frames' steps, and the actions at their frames.
class ReplayPlayer {
public:
    explicit ReplayPlayer(Replay replay);

    /// The player the hooks ask; nullptr for none.
    static ReplayPlayer* Current();
    static void SetCurrent(ReplayPlayer* player);

    const Replay& replay() const { return _replay; }

    /// The press happens in this frame (Time::frameCount()): it is the run's frame 0.
    void Started();
    bool started() const { return _startFrameCount >= 0; }
    /// The run's frame of the frame that runs (-1 before the press).
    long Frame() const;
    /// Real seconds of the run's frame `frame`; past its end the last step again.
    double StepSeconds(long frame) const;

    /// Takes the run's actions of the frame that runs in `phase`: pause and resume for every phase, and
    /// drink and smash for the input. The update phase's drink and smash come from TakeUpdatePress.
    void TakeActions(ReplayPhase phase);
    /// Takes the drinks (or smashes) the run took in the actions' own step of this frame.
    void TakeUpdatePresses(ReplayAction action);
    /// True while one of the run's own actions is being taken (the game's hooks let it through).
    bool taking() const { return _taking; }

    /// The level is laid out: the random generator goes on from where the recording's stood.
    void LevelLaidOut();
    /// What the run reached: the outcome and its frame, set at the level's end.
    struct Reached {
        ReplayOutcome outcome = ReplayOutcome::None;
        long frame = -1;
        int32_t percent = 0, score = 0, missedDrinks = 0, waterDrank = 0;
    };
    void LevelEnded(ReplayOutcome outcome);
    const std::optional<Reached>& reached() const { return _reached; }
    bool laidOut() const { return _laidOut; }

private:
    void Take(ReplayAction action);
    // The events of the run's frame `frame`: [first, last).
    std::pair<size_t, size_t> FrameEvents(long frame) const;

    Replay _replay;
    // The frame after each run of steps.
    std::vector<uint64_t> _stepEnds;
    std::vector<bool> _taken;
    long _startFrameCount = -1;
    bool _taking = false;
    bool _laidOut = false;
    std::optional<Reached> _reached;
};

/// The calls the game's code makes. Each does nothing without a recorder or player.
namespace replays {
/// An action is about to be taken; false when it must not be (a replay plays and this press is the
/// player's). Taken actions are recorded.
bool TakeAction(ReplayAction action);
/// Drink::Update and Smash::Update: whether the player's own controls act (not while a replay plays),
/// and the replay's presses of that step.
bool PlayerControlsAct();
void TakeReplayPresses(ReplayAction action);
void TransitionStarted();
void LevelLaidOut(int32_t levelIndex);
void LevelEnded(ReplayOutcome outcome);
} // namespace replays

} // namespace bl::game
