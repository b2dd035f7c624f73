#pragma once
// The commands besides sim: play in a window (PlayCommand.cpp), shot (ShotCommand.cpp), levels
// (LevelsCommand.cpp), sounds (SoundsCommand.cpp), icons (IconsCommand.cpp).

#include "app/SimOptions.h"

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace bl::platform {
class SdlPlatform;
}

namespace bl::app {

struct PlayOptions {
    std::string dataDir;
    bool windowed = false;
    int width = 0, height = 0;
    bool showFps = false;
    /// Pixels by which the screens stand back from the left and right edges (a notch, rounded corners).
    int safeArea = 0;
    /// Every record of `sim --trace` as one JSON line on standard output (the browser's console), with
    /// `t` the real seconds played; with sampleSeconds > 0 a `sample` record that often too.
    bool trace = false;
    double sampleSeconds = 0.0;
    /// 1..16: as `sim --level N`, unlock level N and play it as soon as the game scene opens (for tests
    /// of the browser build; 0 plays as the player left it).
    int level = 0;
    /// bottleline-server for the game services and analytics; empty: the local services.
    std::string servicesUrl;
    /// A recorded run to show instead of the game (ReplayView); the player's data are not touched.
    std::shared_ptr<const game::Replay> replay;
};

struct IconOptions {
    std::string folder;
    /// Empty: the icon theme's usual sizes.
    std::vector<int> sizes;
    /// Also the maskable forms, icon-maskable-N.png.
    bool maskable = false;
};

/// The game played in a window, one frame at a time: the desktop loops over Frame, the browser calls it
/// at each animation frame it runs.
class PlaySession {
public:
    explicit PlaySession(const PlayOptions& options);
    ~PlaySession();
    PlaySession(const PlaySession&) = delete;
    PlaySession& operator=(const PlaySession&) = delete;

    /// 0 once the window, the data folder and the renderer are ready; otherwise the exit status, with
    /// the problem printed.
    int status() const;
    /// Runs one frame that began `frameSeconds` of real time after the previous one. False once the game
    /// has ended (the window closed, or it quit). `shownAfterSeconds`, where the platform draws after the
    /// frame's work (the browser), is the real time since the previous frame was shown: a frame shown late
    /// counts as work for the scene-scale governor, since the drawing it waited for is not on this thread.
    bool Frame(double frameSeconds, double shownAfterSeconds = 0.0);
    /// Saves what is unsaved and prints the run's frame rate; the session is over.
    void Finish();

    platform::SdlPlatform& platform();

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

/// Plays on the desktop until the window closes or the game quits.
int RunPlay(const PlayOptions& options);
int RunShot(const SimOptions& options, double atSeconds, const std::string& outPng);
int PrintLevels(std::ostream& out);
int WriteSounds(const std::string& folder);
/// Writes icon-N.png (and icon-maskable-N.png) for each size into the folder, creating it.
int WriteIcons(const IconOptions& options);

} // namespace bl::app
