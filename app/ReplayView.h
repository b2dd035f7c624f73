#pragma once
// A recorded run shown in the window (`bottleline replay FILE|LINK`, and the browser's #replay= links):
// the game scene plays it as the recording took it, frame by frame, marked as a replay, with pause,
// double speed and leave. The player's own presses and keys do nothing to it (ReplayPlayer refuses
// them), and nothing of it reaches the player's data: the run plays in a folder of its own.

#include "game/Replay.h"
#include "game/ReplayRecorder.h"

#include <filesystem>
#include <functional>
#include <memory>

namespace bl {
class Button;
class Scene;
} // namespace bl

namespace bl::app {

class GameWiring;
struct GameConfig;

class ReplayView {
public:
    explicit ReplayView(std::shared_ptr<const game::Replay> replay);
    ~ReplayView();
    ReplayView(const ReplayView&) = delete;
    ReplayView& operator=(const ReplayView&) = delete;

    /// The folder the run plays in (removed with the view); empty when none could be made.
    const std::filesystem::path& dataDir() const { return _dataDir; }

    /// The game the run plays in: in the run's own folder, with no rating prompt, and offline whatever the
    /// player's game reaches: a watched run's score, unlocks and events go nowhere. From `player`, only
    /// whether it is drawn and whether the system's languages may choose; `language` is the one in use.
    GameConfig WatchConfig(const GameConfig& player, std::string language) const;
    /// Before the game starts: unlocks the run's level and has the run's press made in the game scene's
    /// first frame, at the run's clocks.
    void Install(GameWiring& wiring);
    /// The viewer's own controls of the frame (Space pause, 2 double speed, Escape leave, a tap while
    /// paused plays on); false once the viewer is to be left.
    bool ReadControls();
    /// Game frames this shown frame runs: 0 while paused, 2 at double speed.
    int FramesNow() const { return _leave ? 0 : _paused ? 0 : _speed; }
    /// Takes the run's actions that came between frames, and gives the real seconds of the next frame.
    double BeginFrame();
    /// The view is over: left, or the run ended and its result has been shown for two seconds.
    bool over() const { return _leave || _shownAfterEnd > kShowEndFrames; }

private:
    static constexpr int kShowEndFrames = 120;
    void BuildOverlay(Scene& scene);
    bool RunHasEnded() const;
    void ShowLabels();

    std::unique_ptr<game::ReplayPlayer> _player;
    std::filesystem::path _dataDir;
    bool _started = false;
    bool _paused = false;
    bool _leave = false;
    int _speed = 1;
    int _shownAfterEnd = 0;
    Scene* _scene = nullptr;
};

/// The replay's own controls over the game scene: the REPLAY banner and the PAUSE, 2X and LEAVE buttons,
/// which call the scene's ReplayPauseClicked, ReplaySpeedClicked and ReplayLeaveClicked.
void MakeReplayControls(Scene& scene);
/// The logbook page's WATCH and LINK buttons of a level and the result screen's COPY LINK, made where
/// missing (and shown as made); null where the scene has no such page or result screen.
Button* LogbookWatchButton(Scene& scene, int32_t level);
Button* LogbookLinkButton(Scene& scene, int32_t level);
Button* ResultLinkButton(Scene& scene);
/// The logbook's WATCH button on the page of each level whose best run is kept in `dataDir` (and, in the
/// browser, LINK, which copies a link to it); `watch` is called with the level index.
void ShowLogbookReplayButtons(Scene& scene, const std::filesystem::path& dataDir,
                              const std::function<void(int32_t)>& watch);
/// In the browser, a COPY LINK button on the result screen for the run that has just ended.
void ShowResultLinkButton(Scene& scene, const std::vector<uint8_t>& run);

} // namespace bl::app
