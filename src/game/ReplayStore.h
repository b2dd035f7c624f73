#pragma once
// The replays kept in the data folder's replays/: the best run of each level (best-LL.blr, a finished
// run with the highest percentage; the first to reach it stays) and the last kReplayRecentRuns runs
// (run-NNNNNN.blr, numbered in the order they were played). Files are written atomically through the
// preferences' file system (a temporary file flushed to the disk, renamed, the folder flushed; in the
// browser the folder flush also saves the data to the page's storage). A file that does not read as a
// replay is set aside as NAME.corrupt-N with one log line, never deleted. Main thread only.

#include "engine/prefs/PrefsFileSystem.h"
#include "game/Replay.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace bl::game {

inline constexpr int kReplayRecentRuns = 20;

class ReplayStore {
public:
    /// `fs` must outlive the store; by default the real file system.
    explicit ReplayStore(std::filesystem::path dataDir, PrefsFileSystem* fs = nullptr);

    /// Keeps a run: as the newest run, and as its level's best when it finished above the best kept.
    /// False when it could not be written (logged once).
    bool Keep(const Replay& replay, std::span<const uint8_t> bytes);

    struct Entry {
        std::string file;
        Replay replay;
    };
    /// Every replay kept: the best runs by level, then the runs oldest first. Damaged files are set aside.
    std::vector<Entry> List();
    /// The bytes of the best run of a level (0..15), if one is kept and reads.
    std::optional<std::vector<uint8_t>> BestBytes(int32_t levelIndex);
    /// Reads and decodes one file of the folder; a damaged one is set aside.
    std::optional<Replay> Read(const std::string& file, std::vector<uint8_t>* bytes = nullptr);

    const std::filesystem::path& folder() const { return _folder; }
    static std::string BestFileName(int32_t levelIndex);

private:
    bool Write(const std::string& file, std::span<const uint8_t> bytes);
    void SetAside(const std::string& file, const std::string& why);
    std::vector<std::string> RunFiles() const;

    std::filesystem::path _folder;
    PrefsFileSystem* _fs;
    std::string _lastProblem;
};

} // namespace bl::game
