/*
 * Stores encoded replays as files in one folder and loads them again. Keep writes a new run under
 * the next number, removes the oldest runs beyond the limit, then compares the run with its
 * level's stored best and may write the same bytes there too. Loading goes through Read, which
 * decodes the file and renames a damaged one, so List, BestBytes and the comparison in Keep can
 * change the folder as well. An empty folder path means there is no store: Read and List give
 * nothing and Keep returns false.
 */
#include "game/ReplayStore.h"

#include "engine/core/Log.h"
#include "engine/prefs/PosixPrefsFileSystem.h"
#include "engine/prefs/PrefsFile.h"
#include "engine/services/ServiceFile.h"
#include "game/LevelTable.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

namespace bl::game {
namespace {

constexpr std::string_view kRunPrefix = "run-";
constexpr std::string_view kBestPrefix = "best-";
constexpr std::string_view kExtension = ".blr";

// The name must be longer than prefix and extension together, so that something stands between
// them: "run-.blr" is refused, "run-1.blr" passes.
bool IsReplayName(const std::string& name, std::string_view prefix) {
    return name.size() > prefix.size() + kExtension.size() && name.starts_with(prefix) && name.ends_with(kExtension);
}

// The number of a run file, or 0 for a name that is not one.
long RunNumber(const std::string& name) {
    if (!IsReplayName(name, kRunPrefix)) {
        return 0;
    }
    // For "run-000042.blr" this takes 14 - 4 - 4 = 6 characters from position 4, "000042", which
    // becomes 42.
    const std::string digits = name.substr(kRunPrefix.size(), name.size() - kRunPrefix.size() - kExtension.size());
    // Nine digits at most keep the number below 1,000,000,000, which fits even a 32-bit long, so
    // std::stol cannot throw.
    if (digits.empty() || digits.size() > 9 || !std::all_of(digits.begin(), digits.end(), ::isdigit)) {
        return 0;
    }
    return std::stol(digits);
}

std::string RunFileName(long number) {
    char name[32];
    // Six digits are the least, not the most: number 1000000 gives seven, and RunNumber still
    // reads it.
    std::snprintf(name, sizeof name, "run-%06ld.blr", number);
    return name;
}

} // namespace

// An empty data folder stays empty here; joining it would give the relative path "replays" in the
// working directory.
ReplayStore::ReplayStore(std::filesystem::path dataDir, PrefsFileSystem* fs)
    : _folder(dataDir.empty() ? std::filesystem::path() : dataDir / "replays"),
      _fs(fs != nullptr ? fs : &PosixPrefsFileSystem::Shared()) {}

std::string ReplayStore::BestFileName(int32_t levelIndex) {
    char name[32];
    // Level indexes count from 0 and file names from 1, so index 0 gives "best-01.blr".
    std::snprintf(name, sizeof name, "best-%02d.blr", levelIndex + 1);
    return name;
}

std::vector<std::string> ReplayStore::RunFiles() const {
    std::vector<std::pair<long, std::string>> runs;
    std::error_code ec;
    // The error_code forms do not throw on a file system error: a missing folder ends the loop at
    // once and gives an empty list.
    for (std::filesystem::directory_iterator it(_folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (const long n = RunNumber(name); n > 0) {
            runs.emplace_back(n, name);
        }
    }
    // Pairs sort by number first. Sorting by name alone would put "run-1000000.blr" before
    // "run-999999.blr".
    std::sort(runs.begin(), runs.end());
    std::vector<std::string> names;
    for (auto& [n, name] : runs) {
        names.push_back(std::move(name));
    }
    return names;
}

bool ReplayStore::Write(const std::string& file, std::span<const uint8_t> bytes) {
    services::ServiceFile out("Replays", _folder, file, *_fs);
    return out.SaveBytes(bytes);
}

void ReplayStore::SetAside(const std::string& file, const std::string& why) {
    std::string line = "Replays: " + (_folder / file).string() + " " + why;
    std::filesystem::path movedTo;
    const PrefsFsResult moved = MovePrefsFileAside(*_fs, _folder / file, movedTo);
    // The new name and a failed step are checked separately, so one log line can carry both.
    if (!movedTo.empty()) {
        line += "; moved aside as " + movedTo.filename().string();
    }
    if (!moved.ok()) {
        line += " (" + std::string(moved.step) + " failed: " + std::generic_category().message(moved.error) + ")";
    }
    Log::Warning(line);
}

std::optional<Replay> ReplayStore::Read(const std::string& file, std::vector<uint8_t>* bytes) {
    if (_folder.empty()) {
        return std::nullopt;
    }
    PrefsReadResult read = _fs->ReadFile(_folder / file, kReplayMaxBytes);
    // A missing file is an ordinary case, such as a level with no best run yet, so nothing is
    // logged.
    if (read.status == PrefsReadStatus::Missing || read.status == PrefsReadStatus::NotRegular) {
        return std::nullopt;
    }
    if (read.status == PrefsReadStatus::Failed) {
        Log::Warning("Replays: " + (_folder / file).string() + " cannot be read (" +
                     std::generic_category().message(read.error) + ")");
        return std::nullopt;
    }
    if (read.status == PrefsReadStatus::TooLarge) {
        SetAside(file, "is larger than a replay may be");
        return std::nullopt;
    }
    ReplayDecodeError error;
    std::optional<Replay> replay = DecodeReplay(read.bytes, error);
    if (!replay) {
        // A replay of a newer game is left for that game.
        if (error.kind != ReplayError::NewerVersion) {
            SetAside(file, "does not read: " + error.text);
        }
        return std::nullopt;
    }
    // The raw bytes are handed over only after they have decoded; on a failure the caller's vector
    // is left as it was.
    if (bytes != nullptr) {
        *bytes = std::move(read.bytes);
    }
    return replay;
}

bool ReplayStore::Keep(const Replay& replay, std::span<const uint8_t> bytes) {
    if (_folder.empty()) {
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(_folder, ec);
    if (ec) {
        const std::string line = "Replays: cannot create " + _folder.string() + " (" + ec.message() + ")";
        // The same problem is logged once in a row; a later Keep that succeeds clears the text, so
        // a new failure is logged again.
        if (line != _lastProblem) {
            Log::Error(line);
            _lastProblem = line;
        }
        return false;
    }
    std::vector<std::string> runs = RunFiles();
    // The list is sorted, so its last entry has the highest number. Gaps are not filled: after
    // runs 5 and 9 comes 10.
    const long number = runs.empty() ? 1 : RunNumber(runs.back()) + 1;
    bool ok = Write(RunFileName(number), bytes);
    if (ok) {
        runs.push_back(RunFileName(number));
        // The oldest go once there are more than the store keeps.
        bool removed = false;
        // With 21 files only index 0 goes, since 0 + 20 < 21 but 1 + 20 is not. Adding on the left
        // avoids an unsigned subtraction that would wrap for short lists.
        for (size_t i = 0; i + kReplayRecentRuns < runs.size(); ++i) {
            removed |= _fs->Remove(_folder / runs[i]).ok();
        }
        if (removed) {
            _fs->FlushFolder(_folder);
        }
    }
    if (replay.outcome == ReplayOutcome::Finished) {
        const std::string best = BestFileName(replay.levelIndex);
        // The best is tried even when writing the numbered run failed. The comparison is strict: a
        // stored 87 gives way to 88, not to another 87.
        const std::optional<Replay> kept = Read(best);
        if (!kept || kept->outcome != ReplayOutcome::Finished || kept->percent < replay.percent) {
            // Write stands before the && so that it runs even when ok is already false.
            ok = Write(best, bytes) && ok;
        }
    }
    if (ok) {
        _lastProblem.clear();
    }
    return ok;
}

std::vector<ReplayStore::Entry> ReplayStore::List() {
    std::vector<Entry> entries;
    if (_folder.empty()) {
        return entries;
    }
    std::vector<std::string> names;
    // Names are built for every level without checking that the files exist; Read drops the absent
    // ones below.
    for (int32_t level = 0; level < kLevelCount; ++level) {
        names.push_back(BestFileName(level));
    }
    for (std::string& run : RunFiles()) {
        names.push_back(std::move(run));
    }
    for (const std::string& name : names) {
        if (std::optional<Replay> replay = Read(name)) {
            entries.push_back({name, std::move(*replay)});
        }
    }
    return entries;
}

std::optional<std::vector<uint8_t>> ReplayStore::BestBytes(int32_t levelIndex) {
    std::vector<uint8_t> bytes;
    if (!Read(BestFileName(levelIndex), &bytes)) {
        return std::nullopt;
    }
    return bytes;
}

} // namespace bl::game
