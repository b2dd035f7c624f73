#pragma once
// The player's progress and settings: boolean and 32-bit integer values by key, held in memory and
// written to one file in the data folder by Save.
//
// Nothing saved is ever lost to a crash, a kill, a full disk or a power cut. Save writes the whole store
// to a temporary file, flushes it, renames the current file to the backup and the temporary file to the
// current one, and flushes the folder. Load takes the current file if its MAC verifies, else the backup
// (and writes the file again from it); a file that fails is moved aside as `<name>.corrupt-N`, never
// deleted. A store without a MAC key reads and writes nothing, so it leaves existing files alone.
//
//     bl::PlayerPrefs prefs(dataDir, bl::LoadPrefsKey(bl::AssetDir()));
//     prefs.Load();
//     bl::PlayerPrefs::SetDefault(&prefs);
//     bl::PlayerPrefs::Default().SetInt("UnlockedLevelIndex", 3);
//     bl::PlayerPrefs::Default().Save();
//
// Main thread only. Nothing throws: failures log one line and keep the values in memory.

#include "engine/prefs/PrefsFile.h"
#include "engine/prefs/PrefsKey.h"
#include "engine/prefs/PrefsValue.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace bl {

class PrefsFileSystem;

enum class PrefsOp { Set, Save, Delete };

/// Where Load took the values from.
enum class PrefsSource { None, File, Backup };

struct PrefsLoadResult {
    PrefsSource source = PrefsSource::None; // None: the store starts empty, every key at its default
    uint64_t generation = 0;                // of the file used
    PrefsFileStatus fileStatus = PrefsFileStatus::Missing;
    std::optional<PrefsFileStatus> backupStatus; // when the backup was looked at
    std::vector<std::filesystem::path> movedAside;
    bool keyMissing = false; // no MAC key: nothing was read

    /// True when the values came from a file whose MAC verified.
    bool Verified() const { return source != PrefsSource::None; }
};

class PlayerPrefs {
public:
    /// Called for every accepted set and delete (with the value set, or null) and every save (empty key).
    using Observer = std::function<void(PrefsOp op, std::string_view key, const PrefsValue* value)>;

    /// A store in memory only: it reads nothing and its Save reports failure.
    PlayerPrefs();
    /// A store for the files in `folder`, which is not created. Without a key it reads and writes nothing.
    /// `fs` must outlive the store.
    PlayerPrefs(std::filesystem::path folder, std::optional<PrefsKey> key,
                PrefsFileSystem& fs = DefaultFileSystem());
    ~PlayerPrefs();
    PlayerPrefs(const PlayerPrefs&) = delete;
    PlayerPrefs& operator=(const PlayerPrefs&) = delete;

    /// Replaces the values in memory with the newest file that verifies, or with none. Logs one line
    /// when a file had to be set aside or the backup was used.
    PrefsLoadResult Load();

    bool HasKey(std::string_view key) const;
    /// The stored boolean, or `defaultValue` when the key is missing or holds an integer (logged once).
    bool GetBool(std::string_view key, bool defaultValue) const;
    /// The stored integer, or `defaultValue` when the key is missing or holds a boolean (logged once).
    int32_t GetInt(std::string_view key, int32_t defaultValue) const;

    /// Sets a key, replacing a value of the other type. Refused with a log line when the key is empty or
    /// over kPrefsMaxKeyBytes, or when the file would grow over kPrefsMaxFileBytes.
    void SetBool(std::string_view key, bool value);
    void SetInt(std::string_view key, int32_t value);
    void DeleteKey(std::string_view key);

    /// Writes every value to the file. False when they did not reach the disk: then the previous file is
    /// intact, the values stay in memory and one line is logged (once while the same failure repeats).
    bool Save();

    /// Replaces the observer; an empty function removes it.
    void SetObserver(Observer observer) { _observer = std::move(observer); }

    const PrefsEntries& Entries() const { return _entries; }
    /// Empty for a store in memory only.
    const std::filesystem::path& Folder() const { return _folder; }

    /// The store the game uses: the one installed by SetDefault, else a store in memory only.
    static PlayerPrefs& Default();
    /// Installs the game's store; null goes back to the store in memory only. A store that is
    /// destroyed while installed uninstalls itself.
    static void SetDefault(PlayerPrefs* prefs);

    static PrefsFileSystem& DefaultFileSystem();

private:
    void Set(std::string_view key, const PrefsValue& value);
    void WarnWrongType(std::string_view key, const PrefsValue& stored) const;
    void Notify(PrefsOp op, std::string_view key, const PrefsValue* value);
    // Save without telling the observer.
    bool Write();
    bool SaveFailed(const std::string& what, int error, bool removeTemp);
    // Moves a file that failed aside and says what happened, for the load's log line.
    std::string SetAside(const std::filesystem::path& file, const PrefsFileCheck& check, PrefsLoadResult& result);

    std::filesystem::path Path(const char* name) const { return _folder / name; }

    std::filesystem::path _folder;
    std::optional<PrefsKey> _key;
    PrefsFileSystem* _fs;
    PrefsEntries _entries;
    uint64_t _generation = 0;
    // The current file is one this store loaded or wrote: only such a file may replace the backup.
    bool _fileIsOurs = false;
    std::string _lastSaveProblem;
    Observer _observer;
    mutable std::set<std::string, std::less<>> _wrongTypeLogged;
};

} // namespace bl
