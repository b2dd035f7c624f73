#pragma once
// What the preferences store needs of a file system. The store writes only through this interface, so
// that tests can put faults and power cuts under it: PosixPrefsFileSystem is the real one,
// SimulatedPrefsFileSystem keeps one folder in memory and fails on request.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace bl {

/// The outcome of one change: 0 or an errno value, and the step that failed.
struct PrefsFsResult {
    int error = 0;
    const char* step = ""; // "creating", "writing", "flushing", "closing", "renaming", "removing" ...

    bool ok() const { return error == 0; }
};

enum class PrefsReadStatus {
    Read,       // bytes holds the whole file
    Missing,    // nothing has that name
    NotRegular, // a directory, FIFO, device, socket or symbolic link; not read
    TooLarge,   // over the limit; not read
    Failed,     // opening or reading failed with error
};

struct PrefsReadResult {
    PrefsReadStatus status = PrefsReadStatus::Missing;
    int error = 0;
    std::vector<uint8_t> bytes;
};

class PrefsFileSystem {
public:
    virtual ~PrefsFileSystem() = default;

    /// Reads a whole regular file of at most `maxBytes` bytes. Refuses anything else before reading it,
    /// without following a symbolic link and without blocking on a FIFO.
    virtual PrefsReadResult ReadFile(const std::filesystem::path& file, std::size_t maxBytes) = 0;

    /// Creates `file`, which must not exist, writes `bytes` and flushes them to the disk before it
    /// returns. On failure the file may be left with part of the bytes. A file whose flush failed is
    /// never flushed again and trusted: its pages may have been dropped, so the caller writes a new one.
    virtual PrefsFsResult WriteFileDurably(const std::filesystem::path& file, std::span<const uint8_t> bytes) = 0;

    /// Renames `from` to `to` in one step, replacing `to`. On disk only after FlushFolder.
    virtual PrefsFsResult Rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;

    /// Removes a file; ENOENT when there is none.
    virtual PrefsFsResult Remove(const std::filesystem::path& file) = 0;

    /// Puts the folder's creations, renames and removals on the disk.
    virtual PrefsFsResult FlushFolder(const std::filesystem::path& folder) = 0;

    /// True when something of any kind has that name, or when that cannot be told.
    virtual bool Exists(const std::filesystem::path& file) = 0;
};

} // namespace bl
