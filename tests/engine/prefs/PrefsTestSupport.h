/*
 * Gives the preferences tests a fixed key, temporary folders on disk, raw file access and sample
 * contents. Tests on real files pair TempFolder with ReadBytes and WriteBytes, while FolderWith
 * prepares the same file names in a simulated folder. Both rely on TestKey, so files made by one
 * helper verify in another unless a test passes a different fill.
 */
#pragma once
// Small helpers shared by the preferences tests.

#include "engine/prefs/PlayerPrefs.h"
#include "engine/prefs/PrefsFormat.h"
#include "engine/prefs/SimulatedPrefsFileSystem.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace bl::test {

inline PrefsKey TestKey(uint8_t fill = 0x5a) {
    PrefsKey key;
    key.bytes.fill(fill);
    return key;
}

/// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "bl-prefs-XXXXXX").string();
        // mkdtemp replaces the XXXXXX inside the string itself, so the path is taken from it only
        // after success.
        if (::mkdtemp(pattern.data()) != nullptr) {
            _path = pattern;
        }
    }
    ~TempFolder() {
        std::error_code ec;
        // The error_code form keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(_path, ec);
    }
    // A copy would remove the folder while the other object still uses it.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return _path; }
    std::filesystem::path operator/(const char* name) const { return _path / name; }

private:
    std::filesystem::path _path;
};

inline std::vector<uint8_t> ReadBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // Stream buffer iterators keep whitespace bytes, which formatted reading would skip. A file
    // that cannot be opened gives an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

/// What a small game store holds after some play.
inline PrefsEntries SampleEntries(int32_t unlocked = 3) {
    return {{"Audio", true},
            {"CurrentLevelIndex", 2},
            {"Level_1", 87},
            {"Level_2", 50},
            {"Music", false},
            {"UnlockedLevelIndex", unlocked}};
}

inline void SetAll(PlayerPrefs& prefs, const PrefsEntries& entries) {
    // Adds or overwrites keys but removes none, so keys already in the store and absent from
    // `entries` remain.
    for (const auto& [key, value] : entries) {
        if (const bool* b = std::get_if<bool>(&value)) {
            prefs.SetBool(key, *b);
        } else {
            prefs.SetInt(key, std::get<int32_t>(value));
        }
    }
}

/// A simulated folder whose file (and, when `withBackup`, backup) hold `entries` as a save leaves them.
inline SimulatedPrefsFileSystem FolderWith(const PrefsEntries& file, const PrefsEntries* backup = nullptr) {
    SimulatedPrefsFileSystem fs("/data");
    // Generations 2 and 1 match what two saves in a row leave behind.
    fs.PutFile(kPrefsFileName, EncodePrefs(file, 2, TestKey()));
    if (backup != nullptr) {
        fs.PutFile(kPrefsBackupName, EncodePrefs(*backup, 1, TestKey()));
    }
    return fs;
}

} // namespace bl::test
