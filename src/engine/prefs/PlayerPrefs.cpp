/*
 * Keeps typed values in memory and moves them to and from a MAC-protected file and its backup.
 * Load fills _entries from the first of the two that verifies; the getters read only _entries,
 * while Set and DeleteKey change it and then call the observer. Changes reach the disk through
 * Save, which calls the observer and then Write. _fileIsOurs links loading to saving: it decides
 * whether Write turns the current file into the backup or moves it aside. Load therefore comes
 * before the first Save, or an existing file counts as foreign.
 */
#include "engine/prefs/PlayerPrefs.h"

#include "engine/core/Log.h"
#include "engine/prefs/PosixPrefsFileSystem.h"

#include <cerrno>
#include <system_error>

namespace bl {
namespace {

// Not owned: the destructor clears it when the installed store goes away, so Default never returns
// a destroyed store.
PlayerPrefs* g_default = nullptr;

std::string Quoted(std::string_view key) { return "\"" + std::string(key) + "\""; }

std::string ErrorText(int error) { return std::generic_category().message(error); }

} // namespace

PlayerPrefs::PlayerPrefs() : _fs(&DefaultFileSystem()) {}

PlayerPrefs::PlayerPrefs(std::filesystem::path folder, std::optional<PrefsKey> key, PrefsFileSystem& fs)
    : _folder(std::move(folder)), _key(key), _fs(&fs) {}

PlayerPrefs::~PlayerPrefs() {
    if (g_default == this) {
        g_default = nullptr;
    }
}

PlayerPrefs& PlayerPrefs::Default() {
    // Built on the first call and kept until exit, so values set in it survive a SetDefault and a
    // later return to null.
    static PlayerPrefs memoryOnly;
    return g_default != nullptr ? *g_default : memoryOnly;
}

void PlayerPrefs::SetDefault(PlayerPrefs* prefs) { g_default = prefs; }

PrefsFileSystem& PlayerPrefs::DefaultFileSystem() { return PosixPrefsFileSystem::Shared(); }

// Loading

PrefsLoadResult PlayerPrefs::Load() {
    PrefsLoadResult result;
    // Unsaved changes are dropped too, and an early return below leaves an empty store rather than
    // a mix of old and new values.
    _entries.clear();
    _generation = 0;
    _fileIsOurs = false;
    if (_folder.empty()) {
        return result;
    }
    // This returns before either file is touched, so fileStatus stays at its initial Missing and
    // only keyMissing tells the two cases apart.
    if (!_key) {
        // Whoever failed to find the key has logged why; without it nothing can be verified.
        result.keyMissing = true;
        return result;
    }

    std::vector<std::string> problems;
    PrefsFileCheck file = CheckPrefsFile(*_fs, Path(kPrefsFileName), *_key);
    result.fileStatus = file.status;
    // The backup is not looked at in this case, so backupStatus stays empty.
    if (file.status == PrefsFileStatus::Verified) {
        _entries = std::move(file.entries);
        _generation = file.generation;
        _fileIsOurs = true;
        result.source = PrefsSource::File;
        result.generation = _generation;
        return result;
    }
    if (file.status != PrefsFileStatus::Missing) {
        problems.push_back(SetAside(Path(kPrefsFileName), file, result));
    }

    PrefsFileCheck backup = CheckPrefsFile(*_fs, Path(kPrefsBackupName), *_key);
    result.backupStatus = backup.status;
    if (backup.status == PrefsFileStatus::Verified) {
        _entries = std::move(backup.entries);
        _generation = backup.generation;
        result.source = PrefsSource::Backup;
        result.generation = _generation;
        // A missing file is what a crash between the two renames of a save leaves: no cause for alarm.
        if (problems.empty()) {
            Log::Info("Preferences: " + Path(kPrefsFileName).string() + " is missing; restored from the backup");
        } else {
            Log::Warning("Preferences: " + problems.front() + "; restored from the backup");
        }
        // Write rather than Save, so the observer hears of no save. _fileIsOurs is still false
        // here, so the backup just loaded cannot be overwritten by a bad current file. With a
        // backup of generation 7 the new file gets 8, while the result still reports 7. A failed
        // write does not undo the load.
        Write();
        return result;
    }
    if (backup.status != PrefsFileStatus::Missing) {
        problems.push_back(SetAside(Path(kPrefsBackupName), backup, result));
    }
    if (!problems.empty()) {
        std::string line = "Preferences: ";
        for (const std::string& problem : problems) {
            line += problem + "; ";
        }
        Log::Warning(line + "starting from defaults");
    }
    return result;
}

std::string PlayerPrefs::SetAside(const std::filesystem::path& file, const PrefsFileCheck& check,
                                  PrefsLoadResult& result) {
    std::string text = file.string() + " is " + check.Describe();
    std::filesystem::path movedTo;
    // The move has two steps, a rename and a folder flush. If only the flush fails, movedTo is set
    // and the result is still an error, which is why the two are tested separately.
    const PrefsFsResult moved = MovePrefsFileAside(*_fs, file, movedTo);
    if (!movedTo.empty()) {
        result.movedAside.push_back(movedTo);
        text += ", moved aside as " + movedTo.filename().string();
    }
    if (!moved.ok()) {
        // A failed rename reads "prefs.bin is truncated, left in place (renaming failed: ...)"; a
        // failed flush reads "prefs.bin is truncated, moved aside as prefs.bin.corrupt-1 (flushing
        // the folder failed: ...)".
        text += movedTo.empty() ? ", left in place (" : " (";
        text += std::string(moved.step) + " failed: " + ErrorText(moved.error) + ")";
    }
    return text;
}

// Reading and writing values

bool PlayerPrefs::HasKey(std::string_view key) const { return _entries.contains(key); }

bool PlayerPrefs::GetBool(std::string_view key, bool defaultValue) const {
    const auto it = _entries.find(key);
    if (it == _entries.end()) {
        return defaultValue;
    }
    if (const bool* value = std::get_if<bool>(&it->second)) {
        return *value;
    }
    WarnWrongType(key, it->second);
    return defaultValue;
}

int32_t PlayerPrefs::GetInt(std::string_view key, int32_t defaultValue) const {
    const auto it = _entries.find(key);
    if (it == _entries.end()) {
        return defaultValue;
    }
    if (const int32_t* value = std::get_if<int32_t>(&it->second)) {
        return *value;
    }
    WarnWrongType(key, it->second);
    return defaultValue;
}

void PlayerPrefs::WarnWrongType(std::string_view key, const PrefsValue& stored) const {
    // emplace reports false for a key already in the set, so each key warns once per store,
    // whichever getter asks. The set is mutable because the getters are const, and Load does not
    // clear it.
    if (!_wrongTypeLogged.emplace(key).second) {
        return;
    }
    // With two value types, the type asked for is the opposite of the one stored.
    const bool storedBool = std::holds_alternative<bool>(stored);
    Log::Warning("Preferences: " + Quoted(key) + " holds " + (storedBool ? "a boolean" : "an integer") +
                 " but was read as " + (storedBool ? "an integer" : "a boolean") +
                 "; the default is used and the stored value kept");
}

void PlayerPrefs::SetBool(std::string_view key, bool value) { Set(key, PrefsValue(value)); }

void PlayerPrefs::SetInt(std::string_view key, int32_t value) { Set(key, PrefsValue(value)); }

void PlayerPrefs::Set(std::string_view key, const PrefsValue& value) {
    if (key.empty() || key.size() > kPrefsMaxKeyBytes) {
        Log::Error("Preferences: refused a key of " + std::to_string(key.size()) + " bytes (keys are 1 to " +
                   std::to_string(kPrefsMaxKeyBytes) + " bytes)");
        return;
    }
    const auto it = _entries.find(key);
    // Works out the file size as it would be after the change, before anything is changed, so a
    // refusal keeps the old value. Replacing a boolean by an integer under a 5-byte key adds 12
    // and takes off 9, a growth of 3 bytes.
    std::size_t bytes = EncodedPrefsBytes(_entries) + EncodedPrefsEntryBytes(key, value);
    if (it != _entries.end()) {
        bytes -= EncodedPrefsEntryBytes(key, it->second);
    }
    // A file over the limit would be refused when read back, so it is never written.
    if (bytes > kPrefsMaxFileBytes) {
        Log::Error("Preferences: " + Quoted(key) + " not set: the store would grow over " +
                   std::to_string(kPrefsMaxFileBytes / 1024) + " KiB");
        return;
    }
    if (it != _entries.end()) {
        it->second = value;
    } else {
        _entries.emplace(std::string(key), value);
    }
    // Sent after the change, so an observer that reads the store sees the new value. The pointer
    // is good only during the call: SetBool and SetInt pass a temporary.
    Notify(PrefsOp::Set, key, &value);
}

void PlayerPrefs::DeleteKey(std::string_view key) {
    if (const auto it = _entries.find(key); it != _entries.end()) {
        _entries.erase(it);
    }
    // Sent even when the key was not there.
    Notify(PrefsOp::Delete, key, nullptr);
}

void PlayerPrefs::Notify(PrefsOp op, std::string_view key, const PrefsValue* value) {
    if (!_observer) {
        return;
    }
    // A copy, so that the observer may replace itself while it runs.
    const Observer observer = _observer;
    observer(op, key, value);
}

// Saving

bool PlayerPrefs::Save() {
    // Sent before writing, so it announces an attempt, not a success, and a value the observer
    // sets now is still included in the file.
    Notify(PrefsOp::Save, {}, nullptr);
    return Write();
}

bool PlayerPrefs::Write() {
    // Returns false without a log line, since a store with no folder or no key is not meant to
    // write.
    if (_folder.empty() || !_key) {
        return false;
    }
    const std::filesystem::path file = Path(kPrefsFileName);
    const std::filesystem::path backup = Path(kPrefsBackupName);
    const std::filesystem::path temp = Path(kPrefsTempName);
    // Always the whole store from memory: a temporary file left by a failed save is never trusted.
    const std::vector<uint8_t> bytes = EncodePrefs(_entries, ++_generation, *_key);

    // WriteFileDurably creates the file and fails if the name is taken, so a leftover has to go
    // first. ENOENT is the usual case.
    if (const PrefsFsResult r = _fs->Remove(temp); !r.ok() && r.error != ENOENT) {
        return SaveFailed("removing the old " + temp.string(), r.error, false);
    }
    if (const PrefsFsResult r = _fs->WriteFileDurably(temp, bytes); !r.ok()) {
        return SaveFailed(std::string(r.step) + " " + temp.string(), r.error, true);
    }
    // If an earlier save stopped after renaming the file to the backup, nothing has this name now.
    // The backup, then the only complete copy, is left alone until the new file is in place.
    if (_fs->Exists(file)) {
        if (_fileIsOurs) {
            if (const PrefsFsResult r = _fs->Rename(file, backup); !r.ok()) {
                return SaveFailed("renaming " + file.string() + " to the backup", r.error, true);
            }
        } else {
            // Not a file this store loaded or wrote: it must not become the backup nor be replaced.
            std::filesystem::path movedTo;
            if (const PrefsFsResult r = MovePrefsFileAside(*_fs, file, movedTo); !r.ok()) {
                return SaveFailed(std::string(r.step) + " an unverified " + file.string(), r.error, true);
            }
        }
    }
    // From here the old file no longer has this name. If the next rename fails, whatever turns up
    // under it later must not be taken for a file of this store.
    _fileIsOurs = false;
    if (const PrefsFsResult r = _fs->Rename(temp, file); !r.ok()) {
        return SaveFailed("renaming " + temp.string() + " to " + file.filename().string(), r.error, true);
    }
    _fileIsOurs = true;
    // The renames are done, so there is no temporary file to remove, and the new file stays the
    // current one even if the flush fails.
    if (const PrefsFsResult r = _fs->FlushFolder(_folder); !r.ok()) {
        return SaveFailed("flushing the folder " + _folder.string(), r.error, false);
    }
    _lastSaveProblem.clear();
    return true;
}

bool PlayerPrefs::SaveFailed(const std::string& what, int error, bool removeTemp) {
    if (removeTemp) {
        // The result is ignored: the next Write removes a leftover itself. The error to report was
        // passed in by value, so this call cannot change it.
        _fs->Remove(Path(kPrefsTempName));
    }
    std::string line = "Preferences not saved: " + what + " failed (" + ErrorText(error) +
                       "); the values stay in memory and the previous file is kept";
    // A failure that repeats on every save is logged once, until a save succeeds.
    if (line != _lastSaveProblem) {
        Log::Error(line);
        _lastSaveProblem = std::move(line);
    }
    return false;
}

} // namespace bl
