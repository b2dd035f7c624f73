#pragma once
// The render resolution. Before its first frame it builds the list of render widths that suit the
// display (the widths up to the display's own, ascending), renders at the width in use with the
// display's aspect ratio, and applies a stored choice. The options' resolution button calls
// ChangeResolution, which steps to the next width (from the largest back to the smallest), stores the
// choice and returns its label, "1920 x 864".
//
// A display narrower than the smallest width keeps its own width as the one choice. When the display
// changes size (a window resized, a page gone full screen, a tablet turned) the list is built again for
// it and the render size follows at once: the width in use stays the one chosen (or the default 1920)
// where the display is wide enough, else the widest it allows, always at the display's new aspect
// ratio; nothing is stored for it. Main thread only.

#include "engine/scene/PersistentSingleton.h"

#include <string>
#include <vector>

namespace bl::plix {

class PLIXGraphicSettings : public PersistentSingleton<PLIXGraphicSettings> {
public:
    static constexpr const char* kResolutionKey = "PLIX_Graphics_Resolution";
    /// Every selectable render width, ascending, before the list is trimmed to the display.
    static const std::vector<int>& AllScreenWidths();

    /// The display's long side is taken as its width.
    bool LandscapeMode() const { return _landscapeMode; }

    /// Steps to the next width, applies it, stores its position; returns "W x H".
    std::string ChangeResolution();
    /// Applies the width at the current position (position 0 when it is outside the list) and stores
    /// the position; returns "RESOLUTION: W x H".
    std::string ChangeResolutionToCurrentIndex();

    /// Render height for width W: W / display width × display height in single precision, truncated.
    int RenderHeight(int width) const;

    const std::vector<int>& ScreenWidths() const { return _maxScreenWidthList; }
    int CurrentScreenWidthIndex() const { return _currentScreenWidthIndex; }
    int MaxScreenWidth() const { return _maxScreenWidth; }
    /// The render size in force, "W x H" (it follows the display when that changes size).
    std::string CurrentLabel() const { return Label(_maxScreenWidth); }

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    // Reads the display and builds the width list for it.
    void ListWidthsForDisplay();
    // The display changed size: the list and the render size follow it.
    void FollowDisplay();
    void ApplyWidth(int width);
    std::string Label(int width) const;

    bool _landscapeMode = true;
    std::vector<int> _maxScreenWidthList;
    int _deviceDefaultScreenWidth = -1;
    int _deviceDefaultScreenHeight = -1;
    int _maxScreenWidth = 1920;
    int _currentScreenWidthIndex = 4;
    // The width asked for (the default, or the player's last choice), kept for a display that grows again.
    int _wantedScreenWidth = 1920;
    bool _followsDisplay = false;
};

} // namespace bl::plix
