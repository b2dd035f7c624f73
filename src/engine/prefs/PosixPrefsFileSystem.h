#pragma once
// The real file system, through POSIX calls: O_NOFOLLOW and O_NONBLOCK opens, fstat checks before
// reading, fsync of the file and of its folder.

#include "engine/prefs/PrefsFileSystem.h"

namespace bl {

class PosixPrefsFileSystem final : public PrefsFileSystem {
public:
    /// One instance serves every store; it holds no state.
    static PosixPrefsFileSystem& Shared();

    PrefsReadResult ReadFile(const std::filesystem::path& file, std::size_t maxBytes) override;
    PrefsFsResult WriteFileDurably(const std::filesystem::path& file, std::span<const uint8_t> bytes) override;
    PrefsFsResult Rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
    PrefsFsResult Remove(const std::filesystem::path& file) override;
    PrefsFsResult FlushFolder(const std::filesystem::path& folder) override;
    bool Exists(const std::filesystem::path& file) override;

    /// Called after every folder flush, the point at which a save is on the disk: the browser build
    /// copies its in-memory folders to the page's persistent storage from there. nullptr for none.
    static void SetFolderFlushedHook(void (*hook)()) { s_folderFlushed = hook; }

private:
    static inline void (*s_folderFlushed)() = nullptr;
};

} // namespace bl
