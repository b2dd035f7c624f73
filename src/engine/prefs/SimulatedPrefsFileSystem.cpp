/*
 * Keeps two views of one folder, what the process sees and what would survive a power cut. Names
 * map to node numbers, and each node holds both versions of its bytes. Changes act on the
 * process's view at once and folder changes also queue in `_unflushed`; flushing a file or the
 * folder copies its state to the durable side. CutPower rebuilds both views from the durable one
 * plus the queued changes chosen by the mask. The file operations except Exists first pass through
 * Begin, which decides whether a step fails.
 */
#include "engine/prefs/SimulatedPrefsFileSystem.h"

#include <cerrno>

namespace bl {

SimulatedPrefsFileSystem::SimulatedPrefsFileSystem(std::filesystem::path folder) : _folder(std::move(folder)) {}

// The order of the checks sets which error wins: a cut comes before an injected fault, and a fault
// before the missing folder and read-only states. Callers run this before looking at names, so a
// call that then fails with EEXIST or ENOENT has still used up a step.
int SimulatedPrefsFileSystem::Begin(Step step) {
    if (_powerCut) {
        return EIO;
    }
    // Reads do not count towards the cut, and -1 means none is planned. With a count of 2, two
    // changes pass and the third cuts the power.
    if (step != Step::Read && _stepsBeforeCut >= 0) {
        if (_stepsBeforeCut == 0) {
            CutPower();
            return EIO;
        }
        --_stepsBeforeCut;
    }
    // A fault that is still skipping counts down and lets the search go on to later ones. The
    // first that is due fires and is erased, and faults behind it do not count that call.
    for (auto it = _faults.begin(); it != _faults.end(); ++it) {
        if (it->step != step) {
            continue;
        }
        if (it->skip > 0) {
            --it->skip;
            continue;
        }
        const int error = it->error;
        _faults.erase(it);
        return error;
    }
    if (_folderMissing) {
        return ENOENT;
    }
    if (_readOnly && step != Step::Read) {
        return EROFS;
    }
    return 0;
}

std::optional<std::string> SimulatedPrefsFileSystem::NameOf(const std::filesystem::path& file) const {
    // Paths are compared as written and not resolved, so "./data" and "data" are different
    // folders.
    if (file.parent_path() != _folder || !file.has_filename()) {
        return std::nullopt;
    }
    return file.filename().string();
}

PrefsReadResult SimulatedPrefsFileSystem::ReadFile(const std::filesystem::path& file, std::size_t maxBytes) {
    PrefsReadResult result;
    if (const int error = Begin(Step::Read); error != 0) {
        // Any ENOENT, injected or from a missing folder, becomes Missing with error 0, the same
        // answer as for an absent name.
        result.status = error == ENOENT ? PrefsReadStatus::Missing : PrefsReadStatus::Failed;
        result.error = error == ENOENT ? 0 : error;
        return result;
    }
    const std::optional<std::string> name = NameOf(file);
    const auto it = name ? _names.find(*name) : _names.end();
    if (it == _names.end()) {
        result.status = PrefsReadStatus::Missing;
        return result;
    }
    const std::vector<uint8_t>& bytes = _nodes.at(it->second).bytes;
    if (bytes.size() > maxBytes) {
        result.status = PrefsReadStatus::TooLarge;
        return result;
    }
    result.status = PrefsReadStatus::Read;
    result.bytes = bytes;
    return result;
}

PrefsFsResult SimulatedPrefsFileSystem::WriteFileDurably(const std::filesystem::path& file,
                                                         std::span<const uint8_t> bytes) {
    if (const int error = Begin(Step::Create); error != 0) {
        return {error, "creating"};
    }
    const std::optional<std::string> name = NameOf(file);
    if (!name) {
        return {ENOENT, "creating"};
    }
    // An existing file is not overwritten; the caller has to remove it, rename it or pick another
    // name.
    if (_names.contains(*name)) {
        return {EEXIST, "creating"};
    }
    const int id = _nextNode++;
    // The reference stays valid through the steps below because std::map does not move its
    // elements.
    Node& node = _nodes[id];
    _names[*name] = id;
    // The name is linked before any bytes are written, so an injected write or flush error leaves
    // the file in the folder and a retry under the same name meets EEXIST.
    _unflushed.push_back({FolderChange::Kind::Link, *name, {}, id});

    if (const int error = Begin(Step::Write); error != 0) {
        // The half rounds down: 7 bytes leave the first 3.
        node.bytes.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2));
        return {error, "writing"};
    }
    node.bytes.assign(bytes.begin(), bytes.end());

    if (const int error = Begin(Step::Flush); error != 0) {
        return {error, "flushing"};
    }
    // Only the contents are durable now. The name still depends on FlushFolder or on its bit in
    // the mask.
    node.durable = node.bytes;
    return {};
}

PrefsFsResult SimulatedPrefsFileSystem::Rename(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (const int error = Begin(Step::Rename); error != 0) {
        return {error, "renaming"};
    }
    const std::optional<std::string> fromName = NameOf(from);
    const std::optional<std::string> toName = NameOf(to);
    if (!fromName || !toName || !_names.contains(*fromName)) {
        return {ENOENT, "renaming"};
    }
    const FolderChange change{FolderChange::Kind::Move, *fromName, *toName, _names.at(*fromName)};
    // A file already called `to` loses that name but its node stays in `_nodes`, because
    // `_durableNames` may still refer to it and a power cut can bring it back.
    ApplyChange(_names, change);
    _unflushed.push_back(change);
    return {};
}

PrefsFsResult SimulatedPrefsFileSystem::Remove(const std::filesystem::path& file) {
    if (const int error = Begin(Step::Remove); error != 0) {
        return {error, "removing"};
    }
    const std::optional<std::string> name = NameOf(file);
    if (!name || !_names.contains(*name)) {
        return {ENOENT, "removing"};
    }
    const FolderChange change{FolderChange::Kind::Unlink, *name, {}, _names.at(*name)};
    ApplyChange(_names, change);
    _unflushed.push_back(change);
    return {};
}

PrefsFsResult SimulatedPrefsFileSystem::FlushFolder(const std::filesystem::path& folder) {
    if (const int error = Begin(Step::FlushFolder); error != 0) {
        return {error, "flushing the folder"};
    }
    if (folder != _folder) {
        return {ENOENT, "flushing the folder"};
    }
    // This settles names only: a file whose own flush failed keeps its old durable bytes.
    _durableNames = _names;
    _unflushed.clear();
    return {};
}

// Does not go through Begin, so it uses up no fault and no step. While the power is cut it answers
// true for every path.
bool SimulatedPrefsFileSystem::Exists(const std::filesystem::path& file) {
    if (_powerCut) {
        return true;
    }
    if (_folderMissing) {
        return false;
    }
    const std::optional<std::string> name = NameOf(file);
    return name && _names.contains(*name);
}

void SimulatedPrefsFileSystem::FailNext(Step step, int error, int skip) { _faults.push_back({step, error, skip}); }

void SimulatedPrefsFileSystem::CutPowerAfter(int steps, uint32_t keptFolderChanges) {
    _stepsBeforeCut = steps;
    _keptFolderChanges = keptFolderChanges;
}

void SimulatedPrefsFileSystem::CutPowerNow(uint32_t keptFolderChanges) {
    _keptFolderChanges = keptFolderChanges;
    CutPower();
}

void SimulatedPrefsFileSystem::ApplyChange(Names& names, const FolderChange& change) const {
    // On the disk an earlier change may have been lost, so a name is dropped only while it still names
    // the file the change was about.
    const auto drop = [&](const std::string& name) {
        if (const auto it = names.find(name); it != names.end() && it->second == change.node) {
            names.erase(it);
        }
    };
    switch (change.kind) {
    case FolderChange::Kind::Link: names[change.name] = change.node; break;
    case FolderChange::Kind::Unlink: drop(change.name); break;
    case FolderChange::Kind::Move:
        // Dropping before setting keeps the file when both names are equal. The new name is set
        // even if the old one is absent, so a kept rename works when the creation before it was
        // lost.
        drop(change.name);
        names[change.to] = change.node;
        break;
    }
}

void SimulatedPrefsFileSystem::CutPower() {
    Names kept = _durableNames;
    for (std::size_t i = 0; i < _unflushed.size(); ++i) {
        // Mask 5 (binary 101) keeps the first and third changes and loses the second. The bound
        // comes first because shifting a 32-bit value by 32 or more is undefined; changes past the
        // 32nd are lost.
        if (i < 32 && (_keptFolderChanges >> i & 1u) != 0) {
            ApplyChange(kept, _unflushed[i]);
        }
    }
    // Counted before the queue is cleared, so a test can tell how many mask bits matter: 3 changes
    // give 8 combinations.
    _folderChangesAtCut = static_cast<int>(_unflushed.size());
    _unflushed.clear();
    _names = kept;
    _durableNames = kept;
    for (auto& [id, node] : _nodes) {
        node.bytes = node.durable;
    }
    _stepsBeforeCut = -1;
    _powerCut = true;
}

// Pending faults and the read-only and missing-folder settings outlive a restart.
void SimulatedPrefsFileSystem::Restart() {
    _powerCut = false;
    _stepsBeforeCut = -1;
}

void SimulatedPrefsFileSystem::PutFile(std::string_view name, std::vector<uint8_t> bytes) {
    // A fresh node is used even when the name exists, so a queued removal of the old file does not
    // drop this one after a cut.
    const int id = _nextNode++;
    _nodes[id] = Node{bytes, bytes};
    _names[std::string(name)] = id;
    _durableNames[std::string(name)] = id;
}

std::optional<std::vector<uint8_t>> SimulatedPrefsFileSystem::FileBytes(std::string_view name) const {
    const auto it = _names.find(name);
    if (it == _names.end()) {
        return std::nullopt;
    }
    return _nodes.at(it->second).bytes;
}

std::vector<std::string> SimulatedPrefsFileSystem::FileNames() const {
    std::vector<std::string> names;
    for (const auto& [name, id] : _names) {
        names.push_back(name);
    }
    return names;
}

} // namespace bl
