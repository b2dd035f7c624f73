/*
 * Keeps the leaderboards, player names and achievement counts in memory, so that ranks are
 * answered without reading the store. Rebuild fills a new State from a snapshot through Loader and
 * swaps it in; the On callbacks change the current State and, while a rebuild runs, also queue
 * each change to be applied again to the new one. Queries share _mutex and changes hold it alone.
 * Where both locks are held, _mutex is taken before _pendingMutex, and that order must be kept to
 * avoid a deadlock.
 */
#include "server/RankIndex.h"

#include "engine/services/wire/Wire.h"
#include "server/RankedSet.h"

#include <algorithm>
#include <unordered_map>
#include <variant>

namespace bl::server {
namespace {

// A player's best in one span. `present` tells an empty slot from a real score of 0.
struct Best {
    int64_t score = 0;
    Millis reachedAt = 0;
    bool present = false;
    bool verified = false;
    // In the span's set: verified bests (or all, with RankUnverified); an unranked one is kept for its
    // own player's row.
    bool ranked = false;
};

// The set gives the order and bySlot finds a player's score. The two must agree: a ranked best has
// an entry in the set with the same score and time, because that entry is rebuilt from bySlot to
// erase it or to find its position.
struct SpanIndex {
    RankedSet set;
    std::vector<Best> bySlot;       // indexed by player slot
    std::vector<RankEntry> loading; // filled during a snapshot, sorted once at the end
};

// weekStart names the week that `week` holds; TurnWeek moves both together.
struct BoardIndex {
    std::string id;
    SpanIndex all;
    SpanIndex week;
    Millis weekStart = 0;
};

} // namespace

// Everything that a rebuild replaces in one go. A player's slot is an index into `players` and
// into each bySlot; slots are not reused or moved, even after a deletion, so they stay valid for
// the life of the State.
struct RankIndex::State {
    struct Player {
        PlayerKey key = 0;
        // A position in `names` rather than a view, because the string may move in memory as it
        // grows.
        uint32_t nameOffset = 0;
        uint16_t nameLength = 0;
        bool alive = false;
        uint32_t unlocks = 0; // one bit per catalogue achievement
    };

    std::vector<BoardIndex> boards;
    std::unordered_map<PlayerKey, uint32_t> slots;
    std::vector<Player> players;
    std::string names;            // every name, one after another
    std::vector<int64_t> holders; // per catalogue achievement
    int64_t alive = 0;
    // Every best is ranked, proven or not (RankIndex::RankUnverified).
    bool rankUnverified = false;

    // The boards are fixed here from the known list, so a record for any other board finds none
    // and is ignored.
    explicit State(bool rankAll) : rankUnverified(rankAll) {
        for (const wire::BoardSpec& known : wire::Boards()) {
            boards.push_back(BoardIndex{std::string(known.id), {}, {}, 0});
        }
        holders.assign(wire::Achievements().size(), 0);
    }

    BoardIndex* Board(std::string_view id) {
        for (BoardIndex& b : boards) {
            if (b.id == id) {
                return &b;
            }
        }
        return nullptr;
    }
    // Casting away const is sound because the other overload changes nothing; it just returns a
    // pointer that can be written through.
    const BoardIndex* Board(std::string_view id) const { return const_cast<State*>(this)->Board(id); }

    std::optional<uint32_t> SlotOf(PlayerKey key) const {
        const auto it = slots.find(key);
        if (it == slots.end()) {
            return std::nullopt;
        }
        return it->second;
    }

    // Finds the player's slot or makes one, and marks the player alive, so bests, unlocks and
    // players may arrive in any order. A player first seen through a best has no name yet; the
    // first name that is not empty fills it in and later ones are ignored.
    uint32_t Slot(PlayerKey key, std::string_view name) {
        // The current size is the index the new player gets from push_back below, so the two steps
        // belong together.
        auto [it, added] = slots.try_emplace(key, static_cast<uint32_t>(players.size()));
        if (added) {
            players.push_back(Player{key, 0, 0, false, 0});
        }
        Player& player = players[it->second];
        if (!player.alive) {
            player.alive = true;
            ++alive;
        }
        if (!name.empty() && player.nameLength == 0) {
            player.nameOffset = static_cast<uint32_t>(names.size());
            // The length has 16 bits, so a longer name is cut to 65535 bytes.
            player.nameLength = static_cast<uint16_t>(std::min<std::size_t>(name.size(), UINT16_MAX));
            names.append(name.substr(0, player.nameLength));
        }
        return it->second;
    }

    // Gives an empty string for an unknown player and for one whose name has not arrived.
    std::string NameOf(PlayerKey key) const {
        const std::optional<uint32_t> slot = SlotOf(key);
        if (!slot) {
            return {};
        }
        const Player& player = players[*slot];
        return names.substr(player.nameOffset, player.nameLength);
    }

    // Grows the vector on demand, by half at least, so that rising slots do not resize it each
    // time: size 100 and slot 100 give 150, while slot 400 gives 401. The reference lasts until
    // the next growth.
    static Best& BestAt(SpanIndex& span, uint32_t slot) {
        if (span.bySlot.size() <= slot) {
            span.bySlot.resize(std::max<std::size_t>(slot + 1, span.bySlot.size() * 3 / 2));
        }
        return span.bySlot[slot];
    }

    // A week set that belongs to an earlier week than `weekStart` is emptied.
    static void TurnWeek(BoardIndex& board, Millis weekStart) {
        // The week moves forward only. The loading list is emptied too, since the week can turn in
        // the middle of a snapshot.
        if (weekStart > board.weekStart) {
            board.week.set.Clear();
            board.week.bySlot.clear();
            board.week.loading.clear();
            board.weekStart = weekStart;
        }
    }

    // Stores the record as the player's best without comparing it to the old one, so the caller
    // decides what is best. While loading, ranked entries are just collected, which needs a
    // snapshot with at most one best per player, board and span.
    void SetBest(const BestRecord& record, bool loading) {
        BoardIndex* board = Board(record.board);
        if (board == nullptr) {
            return;
        }
        if (record.week) {
            TurnWeek(*board, record.weekStart);
            // After TurnWeek the board can be ahead of the record but not behind it; a late record
            // from a past week is dropped.
            if (record.weekStart < board->weekStart) {
                return;
            }
        }
        SpanIndex& span = record.week ? board->week : board->all;
        // The empty name leaves the player's name as it is.
        const uint32_t slot = Slot(record.player, {});
        Best& best = BestAt(span, slot);
        const RankEntry entry{record.score, record.reachedAt, record.player};
        const bool ranked = record.verified || rankUnverified;
        if (loading) {
            if (ranked) {
                span.loading.push_back(entry);
            }
        } else {
            // The old entry is rebuilt from the old score and time, so this must come before
            // `best` is overwritten. An unranked best has no entry to erase.
            if (best.present && best.ranked) {
                span.set.Erase(RankEntry{best.score, best.reachedAt, record.player});
            }
            if (ranked) {
                span.set.Insert(entry);
            }
        }
        best = Best{record.score, record.reachedAt, true, record.verified, ranked};
    }

    // An unknown achievement changes nothing and does not create the player.
    void Unlock(PlayerKey key, std::string_view achievement) {
        const auto catalogue = wire::Achievements();
        for (std::size_t i = 0; i < catalogue.size(); ++i) {
            if (catalogue[i].id == achievement) {
                Player& player = players[Slot(key, {})];
                // The bit makes a repeated unlock count once, also when a queued change repeats
                // what the snapshot held. One bit per entry in 32 bits means that the catalogue
                // may have at most 32.
                if ((player.unlocks & (1u << i)) == 0) {
                    player.unlocks |= 1u << i;
                    ++holders[i];
                }
            }
        }
    }

    // Takes the player out of the sets and counts but keeps the slot, so the indexes of the others
    // do not shift. An unknown player is ignored.
    void Delete(PlayerKey key) {
        const std::optional<uint32_t> slot = SlotOf(key);
        if (!slot) {
            return;
        }
        Player& player = players[*slot];
        for (BoardIndex& board : boards) {
            for (SpanIndex* span : {&board.all, &board.week}) {
                // bySlot grows on demand, so it may be too short to have this player's slot.
                if (*slot < span->bySlot.size() && span->bySlot[*slot].present) {
                    const Best best = span->bySlot[*slot];
                    if (best.ranked) {
                        span->set.Erase(RankEntry{best.score, best.reachedAt, key});
                    }
                    span->bySlot[*slot] = Best{};
                }
            }
        }
        // Must come before the bits are cleared, as they tell which counts to lower.
        for (std::size_t i = 0; i < holders.size(); ++i) {
            if ((player.unlocks & (1u << i)) != 0) {
                --holders[i];
            }
        }
        player.unlocks = 0;
        // The flag keeps a second deletion from lowering the count again.
        if (player.alive) {
            player.alive = false;
            --alive;
        }
    }

    // Needed after a snapshot and before the State is queried: until then the ranked entries are
    // only in the loading lists and the sets are empty.
    void FinishLoading() {
        for (BoardIndex& board : boards) {
            for (SpanIndex* span : {&board.all, &board.week}) {
                span->set.Assign(std::move(span->loading));
                span->loading = {};
            }
        }
    }

    // Gives null for an unknown board and for a week that has ended. A query cannot empty the old
    // week under a shared lock, so it is hidden here until the first best of the new week makes
    // TurnWeek clear it.
    const SpanIndex* Span(std::string_view boardId, bool week, Millis now) const {
        const BoardIndex* board = Board(boardId);
        if (board == nullptr) {
            return nullptr;
        }
        if (week && wire::WeekStart(now) > board->weekStart) {
            return nullptr; // that week is over: nobody has a score in this one yet
        }
        return week ? &board->week : &board->all;
    }

    // Gives null when the player is unknown, has no slot in this span yet, or has an empty one.
    // The pointer is good while the caller holds the lock.
    const Best* BestOf(const SpanIndex& span, PlayerKey key) const {
        const std::optional<uint32_t> slot = SlotOf(key);
        if (!slot || *slot >= span.bySlot.size() || !span.bySlot[*slot].present) {
            return nullptr;
        }
        return &span.bySlot[*slot];
    }

    // The player's entry in the span's set: none for an unranked best.
    std::optional<RankEntry> EntryOf(const SpanIndex& span, PlayerKey key) const {
        const Best* best = BestOf(span, key);
        if (best == nullptr || !best->ranked) {
            return std::nullopt;
        }
        return RankEntry{best->score, best->reachedAt, key};
    }
};

// A callback's arguments kept for later. The text is an owned string, since the view passed to the
// callback need not outlive the call.
struct RankIndex::Change {
    enum class Kind { Created, Best, Unlocked, Deleted } kind;
    PlayerKey player = 0;
    std::string text; // the name or the achievement
    BestRecord best;
};

// Starts with empty boards, so queries before the first Rebuild find no entries. The flag is also
// kept outside the State because each Rebuild makes a new one from it.
RankIndex::RankIndex(bool rankUnverified)
    : _state(std::make_unique<State>(rankUnverified)), _rankUnverified(rankUnverified) {}
// Defined here, where State is complete, as deleting it through the unique_ptr requires.
RankIndex::~RankIndex() = default;

namespace {

// Passes the snapshot's rows to a State that no other thread can see yet, which is why it takes no
// lock.
class Loader final : public SnapshotSink {
public:
    explicit Loader(RankIndex::State& state) : _state(state) {}
    void OnPlayer(PlayerKey player, std::string_view name) override { _state.Slot(player, name); }
    void OnBest(const BestRecord& best) override { _state.SetBest(best, true); }
    void OnUnlock(PlayerKey player, std::string_view achievement) override {
        _state.Unlock(player, achievement);
    }

private:
    RankIndex::State& _state;
};

} // namespace

// On failure the current State stays in use and `why` gets the reason. There is one queue of
// pending changes, so two rebuilds must not overlap.
bool RankIndex::Rebuild(Store& store, Millis now, std::string& why) {
    {
        std::lock_guard lock(_pendingMutex);
        // Must be set before the snapshot is read: a change that comes during the read may be
        // missing from it. One that is in both does no harm, since applying it again gives the
        // same result.
        _rebuilding = true;
        _pending.clear();
    }
    auto fresh = std::make_unique<State>(_rankUnverified);
    // Set before loading, so that SetBest drops bests from past weeks found in the snapshot.
    for (BoardIndex& board : fresh->boards) {
        board.weekStart = wire::WeekStart(now);
    }
    Loader loader(*fresh);
    // Runs without _mutex, so queries and changes go on with the old State however long the read
    // takes.
    const StoreResult<Done> loaded = store.LoadSnapshot(loader, now);
    if (loaded.Ok()) {
        fresh->FinishLoading();
    }
    // Held until the queued changes are applied. A callback therefore comes either before, and is
    // in the queue, or after, and changes the new State.
    std::unique_lock lock(_mutex);
    std::vector<Change> pending;
    {
        std::lock_guard pendingLock(_pendingMutex);
        // Cleared on failure as well, or the callbacks would go on filling the queue. The changes
        // taken from it are then dropped, as the current State already has them.
        _rebuilding = false;
        pending.swap(_pending);
    }
    if (!loaded.Ok()) {
        why = loaded.fault.message;
        return false;
    }
    _state = std::move(fresh);
    // Applied in the order they arrived, so that a best followed by a deletion ends as deleted.
    // Apply works on _state, hence after the swap.
    for (const Change& change : pending) {
        Apply(change);
    }
    return true;
}

// No lock guards the handler, so it must be set before another thread can call OnResync.
void RankIndex::SetResyncHandler(std::function<void()> handler) {
    _resync = std::move(handler);
}

// The caller must hold _mutex exclusively.
void RankIndex::Apply(const Change& change) {
    switch (change.kind) {
    case Change::Kind::Created:
        _state->Slot(change.player, change.text);
        break;
    case Change::Kind::Best:
        _state->SetBest(change.best, false);
        break;
    case Change::Kind::Unlocked:
        _state->Unlock(change.player, change.text);
        break;
    case Change::Kind::Deleted:
        _state->Delete(change.player);
        break;
    }
}

// The change is built before locking to keep the string copy out of the lock. Applying and
// queueing happen under one hold of _mutex, so the queue has the same order as the changes to the
// State.
void RankIndex::OnPlayerCreated(PlayerKey player, std::string_view name) {
    const Change change{Change::Kind::Created, player, std::string(name), {}};
    std::unique_lock lock(_mutex);
    Apply(change);
    std::lock_guard pendingLock(_pendingMutex);
    if (_rebuilding) {
        _pending.push_back(change);
    }
}

// Without the queue, an older best from the snapshot would replace this one at the swap.
void RankIndex::OnBestChanged(const BestRecord& best) {
    const Change change{Change::Kind::Best, best.player, {}, best};
    std::unique_lock lock(_mutex);
    Apply(change);
    std::lock_guard pendingLock(_pendingMutex);
    if (_rebuilding) {
        _pending.push_back(change);
    }
}

void RankIndex::OnUnlocked(PlayerKey player, std::string_view achievement) {
    const Change change{Change::Kind::Unlocked, player, std::string(achievement), {}};
    std::unique_lock lock(_mutex);
    Apply(change);
    std::lock_guard pendingLock(_pendingMutex);
    if (_rebuilding) {
        _pending.push_back(change);
    }
}

// Without the queue, a snapshot read before the deletion would bring the player back.
void RankIndex::OnPlayerDeleted(PlayerKey player) {
    const Change change{Change::Kind::Deleted, player, {}, {}};
    std::unique_lock lock(_mutex);
    Apply(change);
    std::lock_guard pendingLock(_pendingMutex);
    if (_rebuilding) {
        _pending.push_back(change);
    }
}

// Hands the request on and does not rebuild here, on the caller's thread. Without a handler it
// does nothing.
void RankIndex::OnResync() {
    if (_resync) {
        _resync();
    }
}

// Counts ranked entries only; bests kept just for their own player are not in the set.
int64_t RankIndex::Total(std::string_view board, bool week, Millis now) const {
    std::shared_lock lock(_mutex);
    const SpanIndex* span = _state->Span(board, week, now);
    return span == nullptr ? 0 : static_cast<int64_t>(span->set.Size());
}

// Rank 0 means that the player has no ranked best; the total is filled in even then. On an unknown
// board or in a new week without scores, both are left at their defaults.
Standing RankIndex::StandingOf(std::string_view board, bool week, PlayerKey player, Millis now) const {
    std::shared_lock lock(_mutex);
    const SpanIndex* span = _state->Span(board, week, now);
    if (span == nullptr) {
        return {};
    }
    Standing standing{0, static_cast<int64_t>(span->set.Size())};
    if (const std::optional<RankEntry> entry = _state->EntryOf(*span, player)) {
        if (const std::optional<std::size_t> position = span->set.PositionOf(*entry)) {
            standing.rank = static_cast<int64_t>(*position) + 1;
        }
    }
    return standing;
}

std::optional<RankRow> RankIndex::RowOf(std::string_view board, bool week, PlayerKey player,
                                        Millis now) const {
    std::shared_lock lock(_mutex);
    const SpanIndex* span = _state->Span(board, week, now);
    if (span == nullptr) {
        return std::nullopt;
    }
    const Best* best = _state->BestOf(*span, player);
    if (best == nullptr) {
        return std::nullopt;
    }
    // An unranked best still gives its player a row, with rank 0 and marked as not verified.
    if (!best->ranked) {
        return RankRow{0, _state->NameOf(player), best->score, best->reachedAt, false};
    }
    const std::optional<std::size_t> position =
        span->set.PositionOf(RankEntry{best->score, best->reachedAt, player});
    if (!position) {
        return std::nullopt;
    }
    return RankRow{static_cast<int64_t>(*position) + 1, _state->NameOf(player), best->score, best->reachedAt,
                   best->verified};
}

std::vector<RankRow> RankIndex::Rows(std::string_view board, bool week, int64_t firstRank, int64_t count,
                                     Millis now) const {
    std::vector<RankRow> rows;
    std::shared_lock lock(_mutex);
    const SpanIndex* span = _state->Span(board, week, now);
    if (span == nullptr || count <= 0) {
        return rows;
    }
    // Ranks start at 1 and positions at 0: firstRank 11 with count 10 reads positions 10 to 19.
    // Anything below 1 is taken as 1.
    const int64_t first = std::max<int64_t>(firstRank, 1) - 1;
    const std::vector<RankEntry> entries =
        span->set.Slice(static_cast<std::size_t>(first), static_cast<std::size_t>(count));
    rows.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // The entries carry no verified flag, so it is looked up by player; it can be false here
        // when unverified bests are ranked.
        const Best* best = _state->BestOf(*span, entries[i].player);
        rows.push_back(RankRow{first + static_cast<int64_t>(i) + 1, _state->NameOf(entries[i].player),
                               entries[i].score, entries[i].reachedAt, best != nullptr && best->verified});
    }
    return rows;
}

// Kept as a count because `players` still has the slots of deleted players.
int64_t RankIndex::Players() const {
    std::shared_lock lock(_mutex);
    return _state->alive;
}

int64_t RankIndex::Holders(std::string_view achievement) const {
    std::shared_lock lock(_mutex);
    const auto catalogue = wire::Achievements();
    for (std::size_t i = 0; i < catalogue.size(); ++i) {
        // `holders` has the order of the catalogue, so the index found here fits both. An unknown
        // achievement gives 0.
        if (catalogue[i].id == achievement) {
            return _state->holders[i];
        }
    }
    return 0;
}

// Counts entries and not players: one with a best of all time and one of the week on the same
// board counts twice. No time is passed in, so a finished week counts until it is cleared.
int64_t RankIndex::Size() const {
    std::shared_lock lock(_mutex);
    int64_t size = 0;
    for (const BoardIndex& board : _state->boards) {
        size += static_cast<int64_t>(board.all.set.Size() + board.week.set.Size());
    }
    return size;
}

} // namespace bl::server
