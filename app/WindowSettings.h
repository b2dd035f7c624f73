#pragma once
// How the player left the game's window: full screen, or a window of a size. Kept in window.json in the
// data folder, beside the preferences store rather than in it: the store holds the game's own values
// under its MAC, while where a desktop puts a window is this machine's business and nothing to guard.
// Main thread only.

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>

namespace bl::app {

struct WindowSettings {
    bool fullScreen = true;
    /// The window's size when it is not full screen, in screen coordinates.
    int width = 1280;
    int height = 720;

    bool operator==(const WindowSettings&) const = default;
};

/// The settings in `json`; nullopt when it is not an object with a boolean "fullScreen" and "width" and
/// "height" integers from 320 to 16384.
std::optional<WindowSettings> WindowSettingsFromJson(const nlohmann::json& json);
nlohmann::json ToJson(const WindowSettings& settings);

/// The settings kept in `dataDir`; the defaults when there are none (a file that cannot be used is set
/// aside, never deleted).
WindowSettings LoadWindowSettings(const std::filesystem::path& dataDir);
/// Writes the settings atomically; false (logged) when they did not reach the disk.
bool SaveWindowSettings(const std::filesystem::path& dataDir, const WindowSettings& settings);

} // namespace bl::app
