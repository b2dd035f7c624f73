#pragma once
// `bottleline replays`, `bottleline replay --verify` and the reading of a replay named on the command
// line (a file or a link).

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace bl::app {

/// The bytes of a replay file, or of a link (https://…#replay=…, the fragment, or the bare base64).
/// False with `problem` set when there are none.
bool ReadReplayArgument(const std::string& fileOrLink, std::vector<uint8_t>& bytes, std::string& problem);
/// One JSON line per replay kept in the data folder. Returns the exit status.
int PrintReplays(const std::filesystem::path& dataDir, std::ostream& out);
/// Checks one replay and prints one line; returns 0 (verified), 1 (not) or 2 (not a replay).
int VerifyReplayCommand(const std::string& fileOrLink, std::ostream& out);

} // namespace bl::app
