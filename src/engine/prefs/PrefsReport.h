#pragma once
// `bottleline prefs`: what the store of a data folder holds and whether it verifies.

#include "engine/prefs/PrefsKey.h"

#include <filesystem>
#include <optional>
#include <ostream>
#include <string_view>

namespace bl {

class PrefsFileSystem;

/// Prints each of the store's files with what it was found to be, which one the game would use, and
/// every key of that file with its type and value. Reads only: unlike loading, it moves and writes
/// nothing. The key comes from LoadPrefsKey's sources. Returns the exit status: 0 when a file verifies
/// or the folder holds no preferences yet, 1 otherwise.
int PrintPrefsReport(const std::filesystem::path& dir, std::ostream& out);

/// The same with a given key (nullopt: `keyProblem` says why there is none) and file system.
int PrintPrefsReport(const std::filesystem::path& dir, const std::optional<PrefsKey>& key,
                     std::string_view keyProblem, PrefsFileSystem& fs, std::ostream& out);

} // namespace bl
