#pragma once
// The commands besides sim: play in a window (PlayCommand.cpp), shot (ShotCommand.cpp), levels
// (LevelsCommand.cpp), sounds (SoundsCommand.cpp), icons (IconsCommand.cpp).

#include "app/SimOptions.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace bl::app {

struct PlayOptions {
    std::string dataDir;
    bool windowed = false;
    int width = 0, height = 0;
    bool showFps = false;
    /// Pixels by which the screens stand back from the left and right edges (a notch, rounded corners).
    int safeArea = 0;
};

struct IconOptions {
    std::string folder;
    /// Empty: the icon theme's usual sizes.
    std::vector<int> sizes;
    /// Also the maskable forms, icon-maskable-N.png.
    bool maskable = false;
};

int RunPlay(const PlayOptions& options);
int RunShot(const SimOptions& options, double atSeconds, const std::string& outPng);
int PrintLevels(std::ostream& out);
int WriteSounds(const std::string& folder);
/// Writes icon-N.png (and icon-maskable-N.png) for each size into the folder, creating it.
int WriteIcons(const IconOptions& options);

} // namespace bl::app
