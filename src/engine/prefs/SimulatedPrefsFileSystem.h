#pragma once
// One folder of files in memory, for tests, with the faults a phone's storage can show.
//
// It models what a power cut keeps: a file's bytes reach the disk only when the file is flushed, and a
// creation, rename or removal only when the folder is flushed. Until then they exist for the process
// alone. A copy is an independent snapshot, so a test can replay a save from the same starting point.

#include "engine/prefs/PrefsFileSystem.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace bl {

class SimulatedPrefsFileSystem final : public PrefsFileSystem {
public:
    enum class Step { Read, Create, Write, Flush, Rename, Remove, FlushFolder };

    explicit SimulatedPrefsFileSystem(std::filesystem::path folder);

    const std::filesystem::path& Folder() const { return _folder; }

    PrefsReadResult ReadFile(const std::filesystem::path& file, std::size_t maxBytes) override;
    PrefsFsResult WriteFileDurably(const std::filesystem::path& file, std::span<const uint8_t> bytes) override;
    PrefsFsResult Rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
    PrefsFsResult Remove(const std::filesystem::path& file) override;
    PrefsFsResult FlushFolder(const std::filesystem::path& folder) override;
    bool Exists(const std::filesystem::path& file) override;

    /// The next call of `step`, after `skip` that succeed, fails once with `error`. A failed write
    /// leaves half of the bytes in the file; a failed flush leaves them off the disk.
    void FailNext(Step step, int error, int skip = 0);
    /// While set, every change fails with EROFS.
    void SetReadOnly(bool readOnly) { _readOnly = readOnly; }
    /// While set, the folder is gone (an unmounted card): nothing exists and every change fails with
    /// ENOENT. Its files come back when it is cleared.
    void SetFolderMissing(bool missing) { _folderMissing = missing; }

    /// The power fails before the change after the next `steps` changes (create, write, flush, rename,
    /// remove, flush folder). The files fall back to what the disk holds, except that the unflushed
    /// folder changes whose bit is set in `keptFolderChanges` (the oldest is bit 0) reach it anyway, in
    /// order. Every call then fails with EIO until Restart.
    void CutPowerAfter(int steps, uint32_t keptFolderChanges = 0);
    /// The power fails now, as above.
    void CutPowerNow(uint32_t keptFolderChanges = 0);
    bool PowerIsCut() const { return _powerCut; }
    /// How many folder changes were unflushed when the power failed.
    int FolderChangesAtCut() const { return _folderChangesAtCut; }
    /// Power back on, with what the disk kept.
    void Restart();

    /// Puts a file straight on the disk, flushed, folder included.
    void PutFile(std::string_view name, std::vector<uint8_t> bytes);
    /// A file's bytes as the process sees them; nullopt when there is none.
    std::optional<std::vector<uint8_t>> FileBytes(std::string_view name) const;
    /// The names in the folder as the process sees them, sorted.
    std::vector<std::string> FileNames() const;

private:
    struct Node {
        std::vector<uint8_t> bytes;   // as the process sees them
        std::vector<uint8_t> durable; // as the disk holds them
    };
    // A change names the file it is about, so that on the disk it acts on that file only.
    struct FolderChange {
        enum class Kind { Link, Unlink, Move } kind;
        std::string name;
        std::string to; // Move only
        int node = 0;
    };
    struct Fault {
        Step step;
        int error;
        int skip;
    };
    using Names = std::map<std::string, int, std::less<>>;

    // Runs the checks every call makes: power, injected faults, read-only. 0 to go on.
    int Begin(Step step);
    // The name inside the folder, or nullopt for a path elsewhere.
    std::optional<std::string> NameOf(const std::filesystem::path& file) const;
    void ApplyChange(Names& names, const FolderChange& change) const;
    void CutPower();

    std::filesystem::path _folder;
    std::map<int, Node> _nodes;
    Names _names;        // what the process sees
    Names _durableNames; // what the disk holds
    std::vector<FolderChange> _unflushed;
    std::vector<Fault> _faults;
    int _nextNode = 1;
    bool _readOnly = false;
    bool _folderMissing = false;
    int _stepsBeforeCut = -1;
    uint32_t _keptFolderChanges = 0;
    bool _powerCut = false;
    int _folderChangesAtCut = 0;
};

} // namespace bl
