#pragma once
// The store's files in its folder, and the two things done to one of them: checking it and moving it
// aside. Shared by the store and by `bottleline prefs`.

#include "engine/prefs/PrefsFileSystem.h"
#include "engine/prefs/PrefsFormat.h"

#include <string>

namespace bl {

inline constexpr const char* kPrefsFileName = "prefs.bin";
inline constexpr const char* kPrefsBackupName = "prefs.bin.bak";
inline constexpr const char* kPrefsTempName = "prefs.bin.tmp";

/// What one file was found to be.
struct PrefsFileCheck {
    PrefsFileStatus status = PrefsFileStatus::Missing;
    int error = 0;           // errno when Unreadable
    uint64_t generation = 0; // when Verified
    PrefsEntries entries;    // when Verified

    /// "verified", "bad MAC (edited or corrupted)", "unreadable (Permission denied)" ...
    std::string Describe() const;
};

/// Reads and verifies `file`. Reads nothing that is not a regular file of at most kPrefsMaxFileBytes.
PrefsFileCheck CheckPrefsFile(PrefsFileSystem& fs, const std::filesystem::path& file, const PrefsKey& key);

/// The highest N of a `<file>.corrupt-N`: far more than a folder ever collects; the search for a free
/// name stops here rather than run on.
inline constexpr int kMaxCorruptCopies = 1000;

/// Renames `file` to the first free `<file>.corrupt-N` (N from 1) and flushes the folder, so that
/// nothing written under the old name later can replace it. Sets `movedTo` on success.
PrefsFsResult MovePrefsFileAside(PrefsFileSystem& fs, const std::filesystem::path& file,
                                 std::filesystem::path& movedTo);

} // namespace bl
