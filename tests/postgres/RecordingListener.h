/*
 * Turns store notifications into plain text lines kept in the order they arrive, so a test can
 * compare a whole history or look for one line. The callbacks go through one locked append, and
 * the readers take the same lock, because a store may report from a thread of its own while the
 * test is reading.
 */
#pragma once
// A ChangeListener that writes down what it hears, one line per call, for tests to compare.

#include "server/Store.h"

#include <mutex>
#include <string>
#include <vector>

namespace bl::test {

class RecordingListener final : public server::ChangeListener {
public:
    void OnPlayerCreated(server::PlayerKey player, std::string_view name) override {
        Add("created " + std::to_string(player) + " " + std::string(name));
    }
    void OnBestChanged(const server::BestRecord& best) override {
        // Board, week start and verified flag are left out: changes that differ only in those give
        // equal lines.
        Add("best " + std::to_string(best.player) + (best.week ? " week " : " all ") +
            std::to_string(best.score) + " " + std::to_string(best.reachedAt));
    }
    void OnUnlocked(server::PlayerKey player, std::string_view achievement) override {
        Add("unlocked " + std::to_string(player) + " " + std::string(achievement));
    }
    void OnPlayerDeleted(server::PlayerKey player) override { Add("deleted " + std::to_string(player)); }
    void OnResync() override { Add("resync"); }

    // Returns a copy, so the caller can compare it while more lines arrive.
    std::vector<std::string> Lines() const {
        std::lock_guard lock(_mutex);
        return _lines;
    }
    // Matches a whole line, not a part of one.
    bool Heard(const std::string& line) const {
        std::lock_guard lock(_mutex);
        for (const std::string& l : _lines) {
            if (l == line) {
                return true;
            }
        }
        return false;
    }
    void Clear() {
        std::lock_guard lock(_mutex);
        _lines.clear();
    }

private:
    void Add(std::string line) {
        std::lock_guard lock(_mutex);
        _lines.push_back(std::move(line));
    }

    // Mutable so that the const readers can lock it.
    mutable std::mutex _mutex;
    std::vector<std::string> _lines;
};

} // namespace bl::test
