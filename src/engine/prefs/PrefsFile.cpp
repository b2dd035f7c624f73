/*
 * Turns the raw outcome of reading and decoding one preferences file into a single status, and
 * renames a rejected file to a numbered name so that its contents are kept.
 */
#include "engine/prefs/PrefsFile.h"

#include <cerrno>
#include <system_error>

namespace bl {
std::string PrefsFileCheck::Describe() const {
    std::string text = DescribePrefsFileStatus(status);
    if (status == PrefsFileStatus::Unreadable) {
        text += " (" + std::generic_category().message(error) + ")";
    }
    return text;
}

PrefsFileCheck CheckPrefsFile(PrefsFileSystem& fs, const std::filesystem::path& file, const PrefsKey& key) {
    PrefsFileCheck check;
    PrefsReadResult read = fs.ReadFile(file, kPrefsMaxFileBytes);
    // Every read failure returns here with no entries; only bytes read in full go on to
    // DecodePrefs.
    switch (read.status) {
    case PrefsReadStatus::Read: break;
    case PrefsReadStatus::Missing: check.status = PrefsFileStatus::Missing; return check;
    case PrefsReadStatus::NotRegular: check.status = PrefsFileStatus::NotRegular; return check;
    case PrefsReadStatus::TooLarge: check.status = PrefsFileStatus::TooLarge; return check;
    case PrefsReadStatus::Failed:
        check.status = PrefsFileStatus::Unreadable;
        check.error = read.error;
        return check;
    }
    PrefsDecoded decoded = DecodePrefs(read.bytes, key);
    check.status = decoded.status;
    check.generation = decoded.generation;
    check.entries = std::move(decoded.entries);
    return check;
}

PrefsFsResult MovePrefsFileAside(PrefsFileSystem& fs, const std::filesystem::path& file,
                                 std::filesystem::path& movedTo) {
    for (int n = 1; n <= kMaxCorruptCopies; ++n) {
        std::filesystem::path candidate = file;
        candidate += ".corrupt-" + std::to_string(n);
        // Rename replaces its target, so a taken name has to be skipped or an earlier copy would
        // be lost. With .corrupt-1 and .corrupt-2 present, the file becomes .corrupt-3.
        if (fs.Exists(candidate)) {
            continue;
        }
        if (PrefsFsResult result = fs.Rename(file, candidate); !result.ok()) {
            return result;
        }
        // Set before the flush, so a caller can tell a failed flush from a failed rename.
        movedTo = candidate;
        return fs.FlushFolder(file.parent_path());
    }
    return {EEXIST, "finding a free .corrupt-N name for"};
}

} // namespace bl
