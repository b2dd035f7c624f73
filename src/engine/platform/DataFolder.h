#pragma once
// The platform's per-user folder for the game's data.

#include <filesystem>

namespace bl::platform {

/// The per-user preference folder (created if missing), or ./data with a log line when the platform
/// has none.
std::filesystem::path DefaultDataFolder();

} // namespace bl::platform
