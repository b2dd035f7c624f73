#pragma once
// Where the game finds its shipped assets (config.json, fonts/, the privacy policy). An installed game
// finds them relative to its executable, so one package works under any prefix and a binary moved with
// its data tree keeps working. Main thread only.

#include <filesystem>
#include <optional>
#include <vector>

namespace bl {

/// The folders that may hold the assets, in the order they are tried: $BL_ASSET_DIR alone when it is
/// set; else the installed data folder (`share/bottleline` beside the executable's `bin`), `assets`
/// next to the executable and `assets` one folder above it (a build tree); `assets` in the working
/// folder only where the executable's own path cannot be read.
std::vector<std::filesystem::path> AssetDirCandidates();

/// The first candidate that holds config.json; nullopt when none does.
std::optional<std::filesystem::path> FindAssetDir();

/// The asset folder: $BL_ASSET_DIR when set, else FindAssetDir(), else the first candidate (so that
/// what fails to load names a real place).
std::filesystem::path AssetDir();

} // namespace bl
