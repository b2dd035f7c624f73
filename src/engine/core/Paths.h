#pragma once
// Where the game finds its shipped assets. Main thread only.

#include <filesystem>

namespace bl {

/// The asset folder: $BL_ASSET_DIR when set, else `assets` next to the running executable, else
/// `assets` in the working folder.
std::filesystem::path AssetDir();

} // namespace bl
