/*
 * Keeps one JSON object on disk for a service. Loading reads the file, parses it and lets the
 * caller judge the object; content that cannot be used is moved aside and the caller starts empty.
 * Saving turns the object into text and then runs remove, write, rename and flush in that order,
 * so the real path changes only by a rename. Failed writes and removals go through one method that
 * remembers its last log line, and a save or removal of the file that succeeds clears that memory.
 */
#include "engine/services/ServiceFile.h"

#include "engine/core/JsonText.h"
#include "engine/core/Log.h"
#include "engine/prefs/PrefsFile.h"

#include <cerrno>
#include <system_error>

namespace bl::services {
namespace {

std::string ErrorText(int error) { return std::generic_category().message(error); }

} // namespace

ServiceFile::ServiceFile(std::string what, std::filesystem::path folder, std::string_view fileName,
                         PrefsFileSystem& fs)
    : _what(std::move(what)), _folder(std::move(folder)), _fs(&fs) {
    // Without a folder both paths stay empty; loading, saving and both removals test the folder
    // before they touch them.
    if (!_folder.empty()) {
        _path = _folder / fileName;
        // The temporary file sits beside the real one, because a rename replaces a file in one
        // step only within one file system: `a.json` gets `a.json.tmp`.
        _temp = _path;
        _temp += ".tmp";
    }
}

std::optional<nlohmann::json> ServiceFile::Load(const std::function<bool(const nlohmann::json&)>& accept) {
    if (_folder.empty()) {
        return std::nullopt;
    }
    PrefsReadResult read = _fs->ReadFile(_path, kMaxBytes);
    switch (read.status) {
    case PrefsReadStatus::Missing:
        return std::nullopt;
    // An entry that is not a regular file, or one that fails to read, stays where it is. Only a
    // file that is too large or has unusable content is set aside.
    case PrefsReadStatus::NotRegular:
        Log::Warning(_what + ": " + _path.string() + " is not a regular file; starting empty and leaving it alone");
        return std::nullopt;
    case PrefsReadStatus::Failed:
        Log::Warning(_what + ": " + _path.string() + " cannot be read (" + ErrorText(read.error) +
                     "); starting empty and leaving it alone");
        return std::nullopt;
    case PrefsReadStatus::TooLarge:
        SetAside("too large");
        return std::nullopt;
    case PrefsReadStatus::Read:
        break;
    }
    nlohmann::json content = ParseJson(read.bytes);
    if (content.is_discarded() || !content.is_object()) {
        SetAside("not a JSON object");
        return std::nullopt;
    }
    if (accept && !accept(content)) {
        SetAside("not in the expected format");
        return std::nullopt;
    }
    return content;
}

void ServiceFile::SetAside(const std::string& reason) {
    std::string line = _what + ": " + _path.string() + " is " + reason;
    std::filesystem::path movedTo;
    const PrefsFsResult moved = MovePrefsFileAside(*_fs, _path, movedTo);
    if (!movedTo.empty()) {
        line += ", moved aside as " + movedTo.filename().string();
    }
    if (!moved.ok()) {
        line += " (" + std::string(moved.step) + " failed: " + ErrorText(moved.error) + ")";
    }
    Log::Warning(line + "; starting empty");
}

bool ServiceFile::Save(const nlohmann::json& content) {
    if (_folder.empty()) {
        return false;
    }
    // The replace handler writes U+FFFD for invalid UTF-8, where dump's default handler would
    // throw.
    const std::string text = content.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    return SaveBytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

bool ServiceFile::SaveBytes(std::span<const uint8_t> bytes) {
    if (_folder.empty()) {
        return false;
    }
    // ENOENT counts as success: there is only something to remove when an earlier save was cut
    // short.
    if (const PrefsFsResult r = _fs->Remove(_temp); !r.ok() && r.error != ENOENT) {
        return Failed("removing the old " + _temp.string(), r.error, false);
    }
    // Until the rename has worked a failure may leave a partial temporary file, so this step and
    // the next ask Failed to remove it.
    if (const PrefsFsResult r = _fs->WriteFileDurably(_temp, bytes); !r.ok()) {
        return Failed(std::string(r.step) + " " + _temp.string(), r.error, true);
    }
    if (const PrefsFsResult r = _fs->Rename(_temp, _path); !r.ok()) {
        return Failed("renaming " + _temp.string() + " to " + _path.filename().string(), r.error, true);
    }
    // The new file is already in place here, but the rename is sure to survive a power cut only
    // once the folder is flushed.
    if (const PrefsFsResult r = _fs->FlushFolder(_folder); !r.ok()) {
        return Failed("flushing the folder " + _folder.string(), r.error, false);
    }
    _lastProblem.clear();
    return true;
}

bool ServiceFile::Remove() {
    if (_folder.empty()) {
        return true;
    }
    // The result is ignored: only the real file and the flush decide what is returned.
    _fs->Remove(_temp);
    if (const PrefsFsResult r = _fs->Remove(_path); !r.ok() && r.error != ENOENT) {
        return Failed("removing " + _path.string(), r.error, false);
    }
    if (const PrefsFsResult r = _fs->FlushFolder(_folder); !r.ok()) {
        return Failed("flushing the folder " + _folder.string(), r.error, false);
    }
    _lastProblem.clear();
    return true;
}

bool ServiceFile::RemoveSetAsideCopies() {
    if (_folder.empty()) {
        return true;
    }
    bool removed = false;
    // Copies are numbered from 1, but the player may have removed some, so every number is tried.
    for (int n = 1; n <= kMaxCorruptCopies; ++n) {
        std::filesystem::path copy = _path;
        copy += ".corrupt-" + std::to_string(n);
        if (!_fs->Exists(copy)) {
            continue;
        }
        if (const PrefsFsResult r = _fs->Remove(copy); !r.ok() && r.error != ENOENT) {
            return Failed("removing " + copy.string(), r.error, false);
        }
        removed = true;
    }
    if (removed) {
        if (const PrefsFsResult r = _fs->FlushFolder(_folder); !r.ok()) {
            return Failed("flushing the folder " + _folder.string(), r.error, false);
        }
    }
    return true;
}

// Gives false in every case, so that callers can return it directly. The same line twice in a row
// is logged once; a different failure in between makes it appear again.
bool ServiceFile::Failed(const std::string& what, int error, bool removeTemp) {
    if (removeTemp) {
        _fs->Remove(_temp);
    }
    std::string line = _what + ": " + what + " failed (" + ErrorText(error) + "); the data stay in memory";
    if (line != _lastProblem) {
        Log::Error(line);
        _lastProblem = std::move(line);
    }
    return false;
}

} // namespace bl::services
