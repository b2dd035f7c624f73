/*
 * Turns a replay named on the command line into raw bytes and serves the listing and checking
 * commands. Checking reads the argument as a file or a link, passes the bytes to VerifyReplay and
 * turns its verdict into the exit status. Listing goes through the store of the data folder
 * instead and writes one JSON object a line.
 */
#include "app/ReplayCommands.h"

#include "app/ReplayVerifier.h"
#include "engine/prefs/PosixPrefsFileSystem.h"
#include "game/ReplayStore.h"

#include <ctime>
#include <nlohmann/json.hpp>
#include <ostream>
#include <system_error>

namespace bl::app {
namespace {

// Breaks the time down in UTC, which the literal Z at the end needs: 0 gives 1970-01-01T00:00:00Z.
std::string IsoTime(int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm utc{};
    gmtime_r(&t, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

bool LooksLikeLink(const std::string& text) {
    return text.find("#replay=") != std::string::npos || text.starts_with("replay=");
}

} // namespace

bool ReadReplayArgument(const std::string& fileOrLink, std::vector<uint8_t>& bytes, std::string& problem) {
    std::error_code ec;
    // A file that exists wins over a link, even when its name holds "replay=". With the error code
    // passed in, a failing lookup does not throw but counts as no file, so the text is then read
    // as a link.
    if (!LooksLikeLink(fileOrLink) || std::filesystem::exists(fileOrLink, ec)) {
        // One byte over the limit is enough to tell an oversized file.
        PrefsReadResult read = PosixPrefsFileSystem::Shared().ReadFile(fileOrLink, game::kReplayMaxBytes + 1);
        switch (read.status) {
        case PrefsReadStatus::Read:
            bytes = std::move(read.bytes);
            return true;
        case PrefsReadStatus::TooLarge:
            problem = "refused: " + fileOrLink + " is larger than a replay may be (at most " +
                      std::to_string(game::kReplayMaxBytes) + " bytes)";
            return false;
        case PrefsReadStatus::Missing:
            problem = fileOrLink + ": no such file";
            return false;
        case PrefsReadStatus::NotRegular:
            problem = fileOrLink + " is not a regular file";
            return false;
        case PrefsReadStatus::Failed:
            problem = fileOrLink + " cannot be read: " + std::generic_category().message(read.error);
            return false;
        }
    }
    std::optional<std::vector<uint8_t>> fromLink = game::ReplayBytesFromLink(fileOrLink);
    if (!fromLink) {
        problem = "refused: the link holds no replay (#replay= and URL-safe base64)";
        return false;
    }
    bytes = std::move(*fromLink);
    return true;
}

int PrintReplays(const std::filesystem::path& dataDir, std::ostream& out) {
    game::ReplayStore store(dataDir);
    for (const game::ReplayStore::Entry& entry : store.List()) {
        nlohmann::ordered_json line;
        line["file"] = entry.file;
        // Levels are counted from 0 in the replay and from 1 for the reader: levelIndex 0 prints
        // as 1.
        line["level"] = entry.replay.levelIndex + 1;
        line["outcome"] = game::ReplayOutcomeName(entry.replay.outcome);
        line["percent"] = entry.replay.percent;
        line["frames"] = game::ReplayFrames(entry.replay);
        line["recorded_at"] = IsoTime(entry.replay.recordedAt);
        out << line.dump() << '\n';
    }
    return 0;
}

int VerifyReplayCommand(const std::string& fileOrLink, std::ostream& out) {
    std::vector<uint8_t> bytes;
    std::string problem;
    if (!ReadReplayArgument(fileOrLink, bytes, problem)) {
        out << problem << '\n';
        // The same status ExitStatus gives for bytes that do not decode, so a script sees one code
        // for both.
        return 2;
    }
    const ReplayCheck check = VerifyReplay(bytes);
    out << check.text << '\n';
    return ExitStatus(check.verdict);
}

} // namespace bl::app
