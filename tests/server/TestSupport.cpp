/*
 * Gives each test its own folder on disk and a log of what the store reports. The recorder turns
 * each notification into one line of text, in the order of arrival, so tests can compare a whole
 * history. One mutex guards the lines, as a store may report from another thread.
 */
#include "TestSupport.h"

#include <random>
#include <unistd.h>

namespace bl::server::test {

TempFolder::TempFolder() {
    // mkdtemp replaces the X's in place, so the string must be writable and holds the real path
    // afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "bl-server-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    _path = pattern;
}

// With an error_code the removal does not throw on a file system error, which a destructor must
// not do.
TempFolder::~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(_path, ignored);
}

void RecordingListener::OnPlayerCreated(PlayerKey player, std::string_view name) {
    std::lock_guard lock(_mutex);
    _lines.push_back("created " + std::to_string(player) + " " + std::string(name));
}

void RecordingListener::OnBestChanged(const BestRecord& best) {
    std::lock_guard lock(_mutex);
    _lines.push_back("best " + std::to_string(best.player) + " " + best.board +
                     (best.week ? " week " : " all ") + std::to_string(best.score));
}

void RecordingListener::OnUnlocked(PlayerKey player, std::string_view achievement) {
    std::lock_guard lock(_mutex);
    _lines.push_back("unlocked " + std::to_string(player) + " " + std::string(achievement));
}

void RecordingListener::OnPlayerDeleted(PlayerKey player) {
    std::lock_guard lock(_mutex);
    _lines.push_back("deleted " + std::to_string(player));
}

void RecordingListener::OnResync() {
    std::lock_guard lock(_mutex);
    _lines.push_back("resync");
}

std::vector<std::string> RecordingListener::Lines() {
    std::lock_guard lock(_mutex);
    return _lines;
}

} // namespace bl::server::test
