/*
 * Turns the window settings into JSON and back and keeps them in a small file. Loading and
 * converting share one check, so a file with a wrong field yields the defaults as a whole.
 */
#include "app/WindowSettings.h"

#include "engine/prefs/PosixPrefsFileSystem.h"
#include "engine/services/ServiceFile.h"

namespace bl::app {
namespace {

constexpr const char* kFileName = "window.json";
constexpr int kSmallest = 320;
constexpr int kLargest = 16384;

// Compared as 64-bit, because 4294967616 cut down to 32 bits would become 320 and pass.
bool IsSize(const nlohmann::json& value) {
    return value.is_number_integer() && value.get<int64_t>() >= kSmallest && value.get<int64_t>() <= kLargest;
}

services::ServiceFile File(const std::filesystem::path& dataDir) {
    return services::ServiceFile("Window settings", dataDir, kFileName, PosixPrefsFileSystem::Shared());
}

} // namespace

std::optional<WindowSettings> WindowSettingsFromJson(const nlohmann::json& json) {
    // Each key is tested before it is read, since indexing a const object with a missing key is
    // undefined.
    if (!json.is_object() || !json.contains("fullScreen") || !json["fullScreen"].is_boolean() ||
        !json.contains("width") || !IsSize(json["width"]) || !json.contains("height") ||
        !IsSize(json["height"])) {
        return std::nullopt;
    }
    return WindowSettings{json["fullScreen"].get<bool>(), json["width"].get<int>(),
                          json["height"].get<int>()};
}

nlohmann::json ToJson(const WindowSettings& settings) {
    return {{"fullScreen", settings.fullScreen}, {"width", settings.width}, {"height", settings.height}};
}

WindowSettings LoadWindowSettings(const std::filesystem::path& dataDir) {
    const std::optional<nlohmann::json> json =
        File(dataDir).Load([](const nlohmann::json& j) { return WindowSettingsFromJson(j).has_value(); });
    // Load accepted the JSON with this same conversion, so the result holds a value.
    return json ? *WindowSettingsFromJson(*json) : WindowSettings{};
}

bool SaveWindowSettings(const std::filesystem::path& dataDir, const WindowSettings& settings) {
    return File(dataDir).Save(ToJson(settings));
}

} // namespace bl::app
