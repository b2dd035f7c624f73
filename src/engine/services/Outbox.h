#pragma once
// The durable outbox: requests to bottleline-server that must arrive even if the network is down now,
// kept in a file of the data folder (written atomically on every change) until the server has answered
// them. One request is out at a time, oldest first; a request that got no answer, or a 429 / 5xx, is
// tried again after a backoff (1 s, doubling to 5 min, or what Retry-After asks for if longer); one
// the server refused for good (another 4xx) is dropped with a log line. A request carries its own
// idempotency key, so a retry after a lost answer changes nothing on the server.
//
//     Outbox outbox("Game services", folder, "services-outbox.json", fs, clock);
//     outbox.Add({"score", "POST", "/v1/leaderboards/Highscore/scores", body, true});
//     if (const OutboxEntry* next = outbox.Due()) { ... send it, then outbox.Answered(*next, response) }
//
// Main thread only; nothing throws.

#include "engine/prefs/PrefsFileSystem.h"
#include "engine/services/HttpTransport.h"
#include "engine/services/ServiceClock.h"
#include "engine/services/ServiceFile.h"

#include <cstddef>
#include <deque>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace bl::services {

struct OutboxEntry {
    /// What it is, for the log: "score", "unlock", "deleteEvents".
    std::string kind;
    std::string method;
    std::string path;
    nlohmann::json body; // null for none
    /// Whether it goes with the player's token.
    bool needsToken = false;
    /// Set by Add: unique within the outbox.
    int64_t id = 0;
    int attempts = 0;
};

enum class OutboxResult {
    Delivered,    // the server took it (2xx): gone from the outbox
    Retry,        // no answer, 429 or 5xx: kept, tried again after the backoff
    Unauthorized, // 401: kept; the caller signs in again
    Refused,      // another answer: dropped
};

class Outbox {
public:
    /// The outbox holds at most this many requests; a new one beyond pushes out the oldest (logged).
    static constexpr std::size_t kMaxEntries = 256;
    static constexpr double kFirstBackoffSeconds = 1.0;
    static constexpr double kMaxBackoffSeconds = 300.0;

    /// `what` names the owner in log lines. Reads the file at once. `fs` must outlive the outbox.
    Outbox(std::string what, std::filesystem::path folder, std::string_view fileName, PrefsFileSystem& fs,
           RealClock clock);

    /// Keeps `entry` (saved before this returns) and returns its id.
    int64_t Add(OutboxEntry entry);
    /// The oldest request if it is not waiting out a backoff and none is out; nullptr otherwise. The
    /// caller sends it and reports the answer with Answered.
    const OutboxEntry* Due();
    /// Marks the request of `id` as sent; Due returns nothing until it is answered.
    void Sending(int64_t id);
    /// The server's answer to the request of `id`.
    OutboxResult Answered(int64_t id, const HttpResponse& response);
    /// Drops every request of `kind`.
    void DropKind(std::string_view kind);

    std::size_t Size() const { return _entries.size(); }
    bool Empty() const { return _entries.empty(); }
    bool HasOut() const { return _out != 0; }
    const std::deque<OutboxEntry>& Entries() const { return _entries; }

private:
    void Load();
    void Save();

    std::string _what;
    ServiceFile _file;
    RealClock _clock;
    std::deque<OutboxEntry> _entries;
    int64_t _nextId = 1;
    int64_t _out = 0;
    double _notBefore = 0.0;
};

} // namespace bl::services
