/*
 * Queues requests for the server in memory, mirrors the queue to a file, and decides when the
 * front one may go. A caller takes the front from Due, marks it with Sending, and hands the
 * response to Answered, which erases the request or sets a backoff. The mark and the backoff time
 * are not written to the file, so after a restart no earlier wait holds the queue back.
 */
#include "engine/services/Outbox.h"

#include "engine/core/Log.h"
#include "engine/services/ServicesServer.h"

#include <algorithm>
#include <cmath>

namespace bl::services {
namespace {

constexpr int kFormat = 1;

// Load reads these fields without further checks, so each must be present with the right type
// here; a null body passes, a missing one does not.
bool ValidEntry(const nlohmann::json& e) {
    return e.is_object() && e.contains("kind") && e["kind"].is_string() && e.contains("method") &&
           e["method"].is_string() && e.contains("path") && e["path"].is_string() &&
           e["path"].get<std::string>().starts_with("/v1/") && e.contains("token") &&
           e["token"].is_boolean() && e.contains("attempts") && IsSafeInteger(e["attempts"]) &&
           e.contains("body");
}

bool ValidContent(const nlohmann::json& content) {
    if (content.value("format", 0) != kFormat) {
        return false;
    }
    const auto entries = content.find("entries");
    // One bad entry rejects the whole file; an empty array passes.
    return entries != content.end() && entries->is_array() &&
           std::all_of(entries->begin(), entries->end(), ValidEntry);
}

} // namespace

Outbox::Outbox(std::string what, std::filesystem::path folder, std::string_view fileName, PrefsFileSystem& fs,
               RealClock clock)
    : _what(std::move(what)), _file(_what, std::move(folder), fileName, fs), _clock(std::move(clock)) {
    Load();
}

int64_t Outbox::Add(OutboxEntry entry) {
    entry.id = _nextId++;
    entry.attempts = 0;
    // The oldest request that is not out gives way.
    while (_entries.size() >= kMaxEntries) {
        // The request that is out stays, since its answer is still to come: with 256 entries and
        // the oldest out, the second oldest goes.
        const auto victim = std::find_if(_entries.begin(), _entries.end(),
                                         [this](const OutboxEntry& e) { return e.id != _out; });
        if (victim == _entries.end()) {
            break;
        }
        Log::Warning(_what + ": the outbox is full; an unsent " + victim->kind + " is dropped");
        _entries.erase(victim);
    }
    _entries.push_back(std::move(entry));
    Save();
    return _entries.back().id;
}

const OutboxEntry* Outbox::Due() {
    // Ids start at 1, so 0 can mean that none is out. The backoff holds the whole queue, not one
    // request, which keeps the order oldest first.
    if (_out != 0 || _entries.empty() || _clock() < _notBefore) {
        return nullptr;
    }
    return &_entries.front();
}

void Outbox::Sending(int64_t id) {
    _out = id;
}

OutboxResult Outbox::Answered(int64_t id, const HttpResponse& response) {
    if (_out == id) {
        _out = 0;
    }
    const auto it =
        std::find_if(_entries.begin(), _entries.end(), [id](const OutboxEntry& e) { return e.id == id; });
    if (it == _entries.end()) {
        // Dropped while it was out.
        return response.status >= 200 && response.status < 300 ? OutboxResult::Delivered
                                                               : OutboxResult::Refused;
    }
    const int status = response.status;
    if (status >= 200 && status < 300) {
        _entries.erase(it);
        _notBefore = 0.0;
        Save();
        return OutboxResult::Delivered;
    }
    if (status == 0 || status == 408 || status == 429 || status >= 500 || status == 401) {
        it->attempts += 1;
        // The first failure waits 1 s, the fourth 8 s and the tenth 300 s instead of 512; the cap
        // of 20 keeps the exponent bounded.
        const double backoff =
            std::min(kMaxBackoffSeconds, kFirstBackoffSeconds * std::exp2(std::min(it->attempts - 1, 20)));
        // The longer wait wins: a Retry-After of 60 beats a backoff of 4, and one of 7200 counts
        // as 3600.
        _notBefore = _clock() + std::max(backoff, std::min(response.retryAfterSeconds, 3600.0));
        Save();
        return status == 401 ? OutboxResult::Unauthorized : OutboxResult::Retry;
    }
    Log::Warning(_what + ": the server refused a " + it->kind + " (" + AnswerProblem(response) +
                 "); it is dropped");
    _entries.erase(it);
    Save();
    return OutboxResult::Refused;
}

// May remove the request that is out; _out then stays set, so nothing else goes until its answer
// reaches Answered.
void Outbox::DropKind(std::string_view kind) {
    const auto before = _entries.size();
    std::erase_if(_entries, [kind](const OutboxEntry& e) { return e.kind == kind; });
    if (_entries.size() != before) {
        Save();
    }
}

void Outbox::Load() {
    const std::optional<nlohmann::json> content = _file.Load(ValidContent);
    if (!content) {
        return;
    }
    for (const nlohmann::json& e : content->at("entries")) {
        // Ids are given anew in file order. Attempts carry over, so a request saved with 5 waits
        // 32 s after its next failure; the clamp keeps the count within an int.
        OutboxEntry entry{e["kind"].get<std::string>(),
                          e["method"].get<std::string>(),
                          e["path"].get<std::string>(),
                          e["body"],
                          e["token"].get<bool>(),
                          _nextId++,
                          static_cast<int>(std::clamp<int64_t>(e["attempts"].get<int64_t>(), 0, 1000))};
        _entries.push_back(std::move(entry));
    }
}

void Outbox::Save() {
    nlohmann::json entries = nlohmann::json::array();
    for (const OutboxEntry& e : _entries) {
        entries.push_back({{"kind", e.kind},
                           {"method", e.method},
                           {"path", e.path},
                           {"body", e.body},
                           {"token", e.needsToken},
                           {"attempts", e.attempts}});
    }
    if (entries.empty()) {
        _file.Remove();
        return;
    }
    _file.Save({{"format", kFormat}, {"entries", entries}});
}

} // namespace bl::services
