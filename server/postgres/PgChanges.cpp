/*
 * Carries committed changes between server nodes as text payloads of limited size, and decides
 * which of them a node's listener hears. Encoding and decoding mirror each other, so a change to
 * the line format has to be made in both. ChangeRelay merges two sources: a node's own changes are
 * reported at once and their rows guarded under the batch number, while other nodes' changes are
 * reported only if no guard covers them. A node's own payload coming back is the signal that lifts
 * its guards. This relies on own batches being reported in rising order and on payloads arriving
 * in commit order.
 */
#include "server/postgres/PgChanges.h"

#include <charconv>

namespace bl::server::pg {
namespace {

// A payload is lines: "N NODE BATCH" first, then one line per change:
//   P PLAYER NAME         a player was created
//   B PLAYER W SCORE REACHED WEEKSTART BOARD   (W: 0 all time, 1 this week)
//   U PLAYER ACHIEVEMENT
//   D PLAYER
// Names are the server's own words and spaces; boards and achievements are catalogue ids.

std::string Line(const Change& change) {
    // Free text goes last, since it may hold spaces and the reader takes the rest of the line as
    // it is. A verified weekly best of player 7 on board b1, with score 42, reached at 1000 in the
    // week from 500, becomes "V 7 1 42 1000 500 b1".
    const std::string player = std::to_string(change.player);
    switch (change.kind) {
    case Change::Kind::Created:
        return "P " + player + " " + change.text;
    case Change::Kind::Best: {
        const BestRecord& b = change.best;
        // A verified best is a V line, which a node of an older build does not read.
        return std::string(b.verified ? "V " : "B ") + player + (b.week ? " 1 " : " 0 ") +
               std::to_string(b.score) + " " + std::to_string(b.reachedAt) + " " +
               std::to_string(b.weekStart) + " " + b.board;
    }
    case Change::Kind::Unlocked:
        return "U " + player + " " + change.text;
    case Change::Kind::Deleted:
        return "D " + player;
    }
    return {};
}

// Reads one space-ended integer from the front of `text`.
bool TakeInt(std::string_view& text, int64_t& value) {
    // "42 7" gives 42 and leaves "7"; "42" gives 42 and leaves nothing. "42x", an empty text, a
    // leading space or a number too large for int64_t fails and leaves `text` as it was.
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || (ptr != end && *ptr != ' ')) {
        return false;
    }
    text.remove_prefix(static_cast<std::size_t>(ptr - text.data()) + (ptr != end ? 1 : 0));
    return true;
}

// The shortest line is a letter, a space and one digit, such as "D 7". A nullopt from here makes
// DecodeChanges refuse the whole payload.
std::optional<Change> ReadLine(std::string_view line) {
    if (line.size() < 3 || line[1] != ' ') {
        return std::nullopt;
    }
    const char kind = line[0];
    line.remove_prefix(2);
    Change change;
    if (!TakeInt(line, change.player)) {
        return std::nullopt;
    }
    switch (kind) {
    // Unlike an achievement or a board, an empty name is accepted.
    case 'P':
        change.kind = Change::Kind::Created;
        change.text = std::string(line);
        return change;
    case 'U':
        change.kind = Change::Kind::Unlocked;
        change.text = std::string(line);
        return line.empty() ? std::nullopt : std::optional(change);
    case 'D':
        change.kind = Change::Kind::Deleted;
        // Nothing may follow the player, so "D 7 x" is refused rather than read as a deletion.
        return line.empty() ? std::optional(change) : std::nullopt;
    case 'B':
    case 'V': {
        change.kind = Change::Kind::Best;
        change.best.verified = kind == 'V';
        int64_t week = 0;
        BestRecord& b = change.best;
        if (!TakeInt(line, week) || !TakeInt(line, b.score) || !TakeInt(line, b.reachedAt) ||
            !TakeInt(line, b.weekStart) || line.empty()) {
            return std::nullopt;
        }
        // OnBestChanged is handed only the BestRecord, so the record must carry the player itself.
        b.player = change.player;
        b.week = week != 0;
        b.board = std::string(line);
        return change;
    }
    default:
        return std::nullopt;
    }
}

} // namespace

// Fills payloads greedily and keeps the order of the changes. Each payload repeats the header, so
// it can be decoded without the others. No changes give no payloads at all.
std::vector<std::string> EncodeChanges(std::string_view node, uint64_t batch,
                                       const std::vector<Change>& changes) {
    const std::string header = "N " + std::string(node) + " " + std::to_string(batch);
    std::vector<std::string> payloads;
    std::string payload = header;
    for (const Change& change : changes) {
        const std::string line = Line(change);
        // The 1 is the newline before the line. With a limit of 100, a payload of 80 bytes still
        // takes a line of 19 but not one of 20. The second test keeps a payload of nothing but the
        // header from being sent.
        if (payload.size() + 1 + line.size() > kMaxPayloadBytes && payload.size() > header.size()) {
            payloads.push_back(std::move(payload));
            payload = header;
        }
        payload += '\n';
        payload += line;
    }
    if (payload.size() > header.size()) {
        payloads.push_back(std::move(payload));
    }
    return payloads;
}

// All or nothing: one line that cannot be read refuses the whole message, so a listener never
// hears part of a payload. A header without any changes is valid.
std::optional<ChangeMessage> DecodeChanges(std::string_view payload) {
    ChangeMessage message;
    std::size_t end = payload.find('\n');
    std::string_view header = payload.substr(0, end);
    if (!header.starts_with("N ")) {
        return std::nullopt;
    }
    header.remove_prefix(2);
    const std::size_t space = header.find(' ');
    if (space == std::string_view::npos || space == 0) {
        return std::nullopt;
    }
    message.node = std::string(header.substr(0, space));
    header.remove_prefix(space + 1);
    int64_t batch = 0;
    // The number must use up the header. It is read as signed, so a negative one has to be refused
    // before the cast.
    if (!TakeInt(header, batch) || !header.empty() || batch < 0) {
        return std::nullopt;
    }
    message.batch = static_cast<uint64_t>(batch);
    // `end` is the newline before the next line. For "N a 5\nD 7" it is 5, so the line starts at 6
    // and, with no further newline, runs to the end. A newline at the very end yields an empty
    // line, which ReadLine refuses.
    while (end != std::string_view::npos) {
        const std::size_t start = end + 1;
        end = payload.find('\n', start);
        const std::optional<Change> change =
            ReadLine(payload.substr(start, end == std::string_view::npos ? end : end - start));
        if (!change) {
            return std::nullopt;
        }
        message.changes.push_back(*change);
    }
    return message;
}

// ChangeRelay calls this with its lock held, so a slow listener holds up the reports of other
// threads.
void Report(ChangeListener& listener, const Change& change) {
    switch (change.kind) {
    case Change::Kind::Created:
        listener.OnPlayerCreated(change.player, change.text);
        break;
    case Change::Kind::Best:
        listener.OnBestChanged(change.best);
        break;
    case Change::Kind::Unlocked:
        listener.OnUnlocked(change.player, change.text);
        break;
    case Change::Kind::Deleted:
        listener.OnPlayerDeleted(change.player);
        break;
    }
}

std::string ChangeRelay::PlayerKeyText(PlayerKey player) {
    // The slash ends the number: without it, player 1 with board "2x" and player 12 with board "x"
    // would share a key.
    return std::to_string(player) + "/";
}

// A best is guarded by its row; a deletion guards everything of the player.
std::string ChangeRelay::RowKey(const Change& change) {
    // For player 7 a deletion has the key "7/", and the bests on board b1 have "7/b1/w" for the
    // week and "7/b1/a" for all time.
    std::string key = PlayerKeyText(change.player);
    if (change.kind == Change::Kind::Best) {
        key += change.best.board;
        key += change.best.week ? "/w" : "/a";
    }
    return key;
}

// The guard and the report happen under one lock, so that no other node's change to the row can be
// reported between them.
void ChangeRelay::ReportLocal(uint64_t batch, const Change& change) {
    std::lock_guard lock(_mutex);
    if (change.kind == Change::Kind::Best || change.kind == Change::Kind::Deleted) {
        std::string key = RowKey(change);
        // A later batch replaces the number, so the row stays guarded until the newest own change
        // to it has come back. `_order` keeps an entry for each change, and its batches must not
        // fall, because OnPayload stops at the first larger one.
        _guarded[key] = batch;
        _order.emplace_back(batch, std::move(key));
    }
    if (_listener != nullptr) {
        Report(*_listener, change);
    }
}

void ChangeRelay::OnPayload(std::string_view payload) {
    const std::optional<ChangeMessage> message = DecodeChanges(payload);
    if (!message || _listener == nullptr) {
        return;
    }
    std::lock_guard lock(_mutex);
    if (message->node == _node) {
        // Every commit before this batch's has been delivered by now: its rows need no guard.
        while (!_order.empty() && _order.front().first <= message->batch) {
            // A row guarded by batch 5 and then 8 keeps its guard when 5 comes back, since the map
            // now says 8. If 8 comes back first, the entry for 5 already erases the guard and the
            // entry for 8 finds nothing.
            const auto it = _guarded.find(_order.front().second);
            if (it != _guarded.end() && it->second <= message->batch) {
                _guarded.erase(it);
            }
            _order.pop_front();
        }
        return;
    }
    for (const Change& change : message->changes) {
        // Another node's best that arrives while the guard stands may have been committed before
        // ours, and reporting it now would put the older value back. A guarded deletion likewise
        // holds back creations, bests and unlocks, so the player does not reappear; deletions
        // themselves pass.
        const bool rowGuarded = change.kind == Change::Kind::Best && _guarded.contains(RowKey(change));
        const bool playerGuarded =
            change.kind != Change::Kind::Deleted && _guarded.contains(PlayerKeyText(change.player));
        if (!rowGuarded && !playerGuarded) {
            Report(*_listener, change);
        }
    }
}

void ChangeRelay::Clear() {
    // Both go together, since `_order` exists only to find the guards to lift. Afterwards other
    // nodes' changes are held back only by guards set from then on.
    std::lock_guard lock(_mutex);
    _guarded.clear();
    _order.clear();
}

std::size_t ChangeRelay::Guarded() const {
    std::lock_guard lock(_mutex);
    // Counts guarded keys, not changes: one row changed in two batches counts once.
    return _guarded.size();
}

} // namespace bl::server::pg
