/*
 * Chooses a render width from a list cut to the display and derives the height from the display's
 * shape. ListWidthsForDisplay must run before a width is chosen, and both Start and FollowDisplay
 * begin with it. ChangeResolution steps to the next width and ChangeResolutionToCurrentIndex
 * applies the current index; both store the index and remember the width as the wanted one.
 * FollowDisplay picks the nearest fit to that wanted width after a display change and stores
 * nothing, so a smaller display does not replace the choice.
 */
#include "plix/singletons/PLIXGraphicSettings.h"

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/prefs/PlayerPrefs.h"

#include <algorithm>
#include <utility>

namespace bl::plix {

const std::vector<int>& PLIXGraphicSettings::AllScreenWidths() {
    // The widths must stay in ascending order: the cut in ListWidthsForDisplay, the use of back()
    // as the widest and the search in FollowDisplay rely on it.
    static const std::vector<int> widths = {1024, 1280, 1366, 1600, 1920, 2160, 2340, 2400, 2560, 2960, 3840};
    return widths;
}

void PLIXGraphicSettings::Awake() { RegisterInstance(); }

void PLIXGraphicSettings::ListWidthsForDisplay() {
    _maxScreenWidthList = AllScreenWidths();

    Resolution display = Screen::currentResolution();
    if (display.width <= 0 || display.height <= 0) {
        // The platform could not tell; the window's size is the best guess left.
        Log::Warning("PLIXGraphicSettings: the display reports no size; using the render size " +
                     std::to_string(Screen::width()) + "x" + std::to_string(Screen::height()));
        display.width = std::max(Screen::width(), 1);
        display.height = std::max(Screen::height(), 1);
    }
    _deviceDefaultScreenWidth = display.width;
    _deviceDefaultScreenHeight = display.height;
    // In landscape mode the longer side counts as the width, so a display reported as 1080 x 2340
    // is handled as 2340 x 1080.
    if (_landscapeMode && _deviceDefaultScreenHeight > _deviceDefaultScreenWidth) {
        std::swap(_deviceDefaultScreenWidth, _deviceDefaultScreenHeight);
    }

    // Only widths strictly greater than the display's go.
    const auto firstTooWide = std::find_if(_maxScreenWidthList.begin(), _maxScreenWidthList.end(),
                                           [this](int w) { return w > _deviceDefaultScreenWidth; });
    // One erase is enough because the list ascends. A 1920 display keeps the five widths from 1024
    // to 1920.
    _maxScreenWidthList.erase(firstTooWide, _maxScreenWidthList.end());
    // A display narrower than 1024 loses every width; its own then becomes the single entry, so
    // back() and index 0 stay valid.
    if (_maxScreenWidthList.empty()) {
        _maxScreenWidthList.push_back(_deviceDefaultScreenWidth);
    }
}

void PLIXGraphicSettings::Start() {
    ListWidthsForDisplay();
    const int lastIndex = static_cast<int>(_maxScreenWidthList.size()) - 1;
    if (_maxScreenWidth > _maxScreenWidthList.back()) {
        _maxScreenWidth = _maxScreenWidthList.back();
        _currentScreenWidthIndex = lastIndex;
    }
    Screen::SetResolution(_maxScreenWidth, RenderHeight(_maxScreenWidth), true);
    Application::SetTargetFrameRate(60);

    PlayerPrefs& prefs = PlayerPrefs::Default();
    if (prefs.HasKey(kResolutionKey)) {
        // The stored value is a position in the list, not a width. It may not fit the present
        // list, which ChangeResolutionToCurrentIndex checks.
        _currentScreenWidthIndex = prefs.GetInt(kResolutionKey, 0);
        ChangeResolutionToCurrentIndex();
    }
    // Registered last, when the list and the first resolution are in place. The callback holds
    // this object's pointer, so OnDestroy has to remove it.
    Screen::SetDisplayObserver([this] { FollowDisplay(); });
    _followsDisplay = true;
}

void PLIXGraphicSettings::OnDestroy() {
    // An instance whose Start never ran set no observer, and must not clear one that another
    // instance set.
    if (_followsDisplay) {
        Screen::SetDisplayObserver(nullptr);
    }
    PersistentSingleton<PLIXGraphicSettings>::OnDestroy();
}

void PLIXGraphicSettings::FollowDisplay() {
    ListWidthsForDisplay();
    // The widest listed width up to the one asked for; the narrowest when none is that narrow.
    int index = 0;
    // The last match is the widest that fits: if 1920 is wanted and the list ends at 1600, 1600 is
    // taken; if 800 is wanted, index 0 remains.
    for (size_t i = 0; i < _maxScreenWidthList.size(); ++i) {
        if (_maxScreenWidthList[i] <= _wantedScreenWidth) {
            index = static_cast<int>(i);
        }
    }
    _currentScreenWidthIndex = index;
    _maxScreenWidth = _maxScreenWidthList[static_cast<size_t>(index)];
    Screen::SetResolution(_maxScreenWidth, RenderHeight(_maxScreenWidth), true);
}

int PLIXGraphicSettings::RenderHeight(int width) const {
    // For width 1366 on a 1920 x 1080 display the height is 768.375, cut to 768.
    // ListWidthsForDisplay leaves the display width at 1 or more, so after it the division is
    // defined.
    const float scale = static_cast<float>(width) / static_cast<float>(_deviceDefaultScreenWidth);
    return static_cast<int>(scale * static_cast<float>(_deviceDefaultScreenHeight));
}

std::string PLIXGraphicSettings::Label(int width) const {
    return std::to_string(width) + " x " + std::to_string(RenderHeight(width));
}

void PLIXGraphicSettings::ApplyWidth(int width) {
    _maxScreenWidth = width;
    Screen::SetResolution(width, RenderHeight(width), true);
}

std::string PLIXGraphicSettings::ChangeResolution() {
    if (_maxScreenWidthList.empty()) {
        Log::Error("PLIXGraphicSettings: ChangeResolution before the start step; ignored");
        return Label(_maxScreenWidth);
    }
    ++_currentScreenWidthIndex;
    // Past the widest entry the choice wraps to the narrowest: with five widths, index 4 is
    // followed by 0.
    if (_currentScreenWidthIndex > static_cast<int>(_maxScreenWidthList.size()) - 1) {
        _currentScreenWidthIndex = 0;
    }
    const int width = _maxScreenWidthList[static_cast<size_t>(_currentScreenWidthIndex)];
    ApplyWidth(width);
    _wantedScreenWidth = width;
    PlayerPrefs::Default().SetInt(kResolutionKey, _currentScreenWidthIndex);
    PlayerPrefs::Default().Save();
    return Label(width);
}

std::string PLIXGraphicSettings::ChangeResolutionToCurrentIndex() {
    if (_maxScreenWidthList.empty()) {
        Log::Error("PLIXGraphicSettings: ChangeResolutionToCurrentIndex before the start step; ignored");
        return "RESOLUTION: " + Label(_maxScreenWidth);
    }
    // An index stored for a longer list can be too high: 7 with only five widths falls back to 0,
    // the narrowest.
    if (_currentScreenWidthIndex < 0 || _currentScreenWidthIndex > static_cast<int>(_maxScreenWidthList.size()) - 1) {
        _currentScreenWidthIndex = 0;
    }
    const int width = _maxScreenWidthList[static_cast<size_t>(_currentScreenWidthIndex)];
    ApplyWidth(width);
    _wantedScreenWidth = width;
    // Writes back the index actually used, so a corrected one replaces the stored value.
    PlayerPrefs::Default().SetInt(kResolutionKey, _currentScreenWidthIndex);
    PlayerPrefs::Default().Save();
    return "RESOLUTION: " + Label(width);
}

} // namespace bl::plix
