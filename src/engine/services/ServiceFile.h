#pragma once
// One JSON file of a local service in the data folder. Load reads it (a file that does not parse, or is
// not what the service expects, is moved aside as `<name>.corrupt-N`, never deleted); Save writes it
// atomically: a temporary file flushed to the disk, renamed over the old one, the folder flushed. A
// service file without a folder reads and writes nothing. Main thread only; nothing throws.

#include "engine/prefs/PrefsFileSystem.h"

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace bl::services {

/// An integer that JSON readers everywhere keep exactly (|value| < 2^53).
inline bool IsSafeInteger(const nlohmann::json& value) {
    constexpr int64_t kLimit = int64_t(1) << 53;
    if (value.is_number_unsigned()) {
        return value.get<uint64_t>() < uint64_t(kLimit);
    }
    return value.is_number_integer() && value.get<int64_t>() > -kLimit && value.get<int64_t>() < kLimit;
}

class ServiceFile {
public:
    /// Larger files are not read: nothing a service writes comes near.
    static constexpr std::size_t kMaxBytes = 4u << 20;

    /// `what` names the service in log lines ("Game services"). `fs` must outlive the file.
    ServiceFile(std::string what, std::filesystem::path folder, std::string_view fileName, PrefsFileSystem& fs);

    /// The file's JSON object, or nullopt when there is none or it had to be set aside (logged).
    /// `accept` may reject a parsed object whose content the caller cannot use.
    std::optional<nlohmann::json> Load(const std::function<bool(const nlohmann::json&)>& accept = {});
    /// Writes `content`; false when it did not reach the disk (logged once while the failure repeats).
    bool Save(const nlohmann::json& content);
    /// Writes `bytes` as they are, in the same way.
    bool SaveBytes(std::span<const uint8_t> bytes);
    /// Removes the file and flushes the folder; true when no file is left.
    bool Remove();
    /// Removes every copy that a Load of this or an earlier run set aside, and flushes the folder; true
    /// when none is left. For data that must not outlive the player's wish to have it erased.
    bool RemoveSetAsideCopies();

    bool HasFolder() const { return !_folder.empty(); }
    const std::filesystem::path& Path() const { return _path; }

private:
    void SetAside(const std::string& reason);
    bool Failed(const std::string& what, int error, bool removeTemp);

    std::string _what;
    std::filesystem::path _folder;
    std::filesystem::path _path;
    std::filesystem::path _temp;
    PrefsFileSystem* _fs;
    std::string _lastProblem;
};

} // namespace bl::services
