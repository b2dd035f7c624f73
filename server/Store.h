#pragma once
// Where bottleline-server keeps its players, bests, unlocks and analytics events: one interface, two
// stores (SQLite, the embedded default, and PostgreSQL for several nodes over one database).
//
//     std::unique_ptr<Store> store = OpenStore("sqlite:/var/lib/bottleline-server/bottleline.db", why);
//     store->SetListener(&rankIndex);                     // before Start
//     store->Start(why);                                  // migrations, then the writer
//     store->LoadSnapshot(rankIndex);                     // every best, for the rank index
//     store->SubmitScore(write, [](StoreResult<ScoreOutcome> r) { ... reply ... });
//
// Writes are queued and committed in batches; each one's completion is called exactly once, from a store
// thread, after its transaction is durable, or with a fault (the write did not happen: nothing is ever
// half-done). Completions must not block: they hand the answer to the connection and return.
// Reads are synchronous, safe from any thread, and see every write whose completion has been called.
//
// The listener hears every change that affects ranks or the achievement shares, from this node's own
// writes and (PostgreSQL) from other nodes' writes, so that the in-memory index stays exact.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bl::server {

/// Milliseconds since the Unix epoch (UTC).
using Millis = int64_t;

/// The store's own number for a player: unique across every node, never reused, ordered by creation.
/// Ranks break their last tie on it. The public id (`PlayerRecord::id`) is a separate opaque string.
using PlayerKey = int64_t;

/// The 32-byte hash of a bearer token (crypto_generichash); the token itself is never stored.
using TokenHash = std::string;

/// A write or read that the store could not do: the database is unreachable, full, or shutting down.
/// Answered to the client as 503 with Retry-After.
struct StoreFault {
    std::string message;
};

template <typename T>
struct StoreResult {
    std::optional<T> value;
    StoreFault fault; // meaningful when !value

    bool Ok() const { return value.has_value(); }
    static StoreResult Success(T v) { return StoreResult{std::move(v), {}}; }
    static StoreResult Failure(std::string message) {
        return StoreResult{std::nullopt, {std::move(message)}};
    }
};

/// For writes that answer nothing but success.
struct Done {};

struct PlayerRecord {
    PlayerKey key = 0;
    std::string id;   // public, opaque, url-safe
    std::string name; // "Captain Gull 4821"
    Millis created = 0;
};

/// A player's best on one board in one span. The all-time best has weekStart 0; a week best carries the
/// Monday 00:00 UTC of its week (wire::WeekStart) and counts only while that week lasts.
struct BestRecord {
    PlayerKey player = 0;
    std::string board;
    bool week = false;
    int64_t score = 0;
    Millis reachedAt = 0; // when the player first submitted this score
    Millis weekStart = 0;
    /// Proven by a replay the server re-simulated; only verified bests are ranked for other players.
    bool verified = false;
};

/// Everything the server keeps in memory, delivered by LoadSnapshot in any order: every player (so
/// ranks can show names and shares have a denominator), every best, every unlock.
class SnapshotSink {
public:
    virtual ~SnapshotSink() = default;
    virtual void OnPlayer(PlayerKey player, std::string_view name) = 0;
    virtual void OnBest(const BestRecord& best) = 0;
    virtual void OnUnlock(PlayerKey player, std::string_view achievement) = 0;
};

/// Changes that affect ranks or achievement shares. Called from a store thread, in commit order for one
/// node's own writes. For this node's writes a change is reported before the write's completion runs,
/// so that the answer's ranks already count it. Implementations must be thread-safe and quick.
class ChangeListener {
public:
    virtual ~ChangeListener() = default;
    virtual void OnPlayerCreated(PlayerKey player, std::string_view name) = 0;
    /// The player's best on a board and span is now `best` (it improved, or a new week began).
    virtual void OnBestChanged(const BestRecord& best) = 0;
    virtual void OnUnlocked(PlayerKey player, std::string_view achievement) = 0;
    /// The player, their bests and unlocks are gone.
    virtual void OnPlayerDeleted(PlayerKey player) = 0;
    /// Changes may have been missed (a commit failed after it was reported, a lost notification
    /// channel): drop everything and load the snapshot again.
    virtual void OnResync() = 0;
    /// False when other nodes' changes cannot be heard for now (PostgreSQL: the listening connection
    /// broke), so that what was heard may go stale; true once they can again, just before the OnResync
    /// that catches up.
    virtual void OnHearingOthers(bool /*hearing*/) {}
};

struct NewPlayer {
    std::string id;
    std::string name;
    TokenHash tokenHash;
    Millis created = 0;
};

/// The ranks a submission answered with; kept with its key, so that a repeat answers the same.
struct SubmitRanks {
    int64_t allRank = 0;
    int64_t allOf = 0;
    int64_t weekRank = 0;
    int64_t weekOf = 0;
};

struct ScoreOutcome {
    int64_t best = 0; // the all-time best after this submission
    bool improved = false;
    SubmitRanks ranks;
    bool repeated = false;   // the key was seen before: nothing changed, this is the first answer
    bool playerGone = false; // the player was deleted before this write ran: nothing was written
};

struct ScoreWrite {
    PlayerKey player = 0;
    std::string board;
    int64_t score = 0;
    std::string key;
    std::optional<std::string> replay;
    Millis now = 0;
    /// Called on the store's thread inside the write, after the listener has heard the changed bests;
    /// its ranks are stored with the key. Not called for a repeated key.
    std::function<SubmitRanks(const ScoreOutcome&)> rank;
    /// The replay was re-simulated and finishes the level `score` names.
    bool verified = false;
};

struct UnlockWrite {
    PlayerKey player = 0;
    std::string achievement;
    std::string key;
    Millis now = 0;
};

struct UnlockOutcome {
    bool newly = false;
    Millis unlockedAt = 0;   // the first unlock's time
    bool playerGone = false; // the player was deleted before this write ran: nothing was written
};

struct UnlockRecord {
    std::string achievement;
    Millis unlockedAt = 0;
};

struct StoredEvent {
    std::string name;
    Millis at = 0;
    std::string fieldsJson; // the event's "fields" object as JSON text
};

struct EventsWrite {
    std::string analyticsId;
    std::vector<StoredEvent> events;
    Millis received = 0;
};

struct Deletion {
    std::string receipt;
    Millis deletedAt = 0;
};

struct PlayerDeletion {
    PlayerKey player = 0;
    Deletion deletion;
};

struct EventsDeletion {
    std::string analyticsId;
    Deletion deletion;
};

template <typename T>
using Completion = std::function<void(StoreResult<T>)>;

class Store {
public:
    virtual ~Store() = default;

    /// "sqlite" or "postgresql", as /v1/health names it.
    virtual std::string_view Kind() const = 0;

    /// Connects, runs the schema migrations this build knows (versioned; each once, in order) and starts
    /// the writer. False with `why` filled when the store cannot be used.
    virtual bool Start(std::string& why) = 0;
    /// Stops taking writes, commits what is queued, calls every completion, joins the store's threads.
    virtual void Stop() = 0;

    /// The listener for changes; set before Start, and outlives the store's threads.
    virtual void SetListener(ChangeListener* listener) = 0;

    // Writes. Each completion is called once, from a store thread, after a durable commit or with a fault.

    virtual void CreatePlayer(NewPlayer player, Completion<PlayerRecord> done) = 0;
    /// Deletes the player, their bests, submissions and unlocks, and records the receipt. Deleting a
    /// player that is already gone succeeds.
    virtual void DeletePlayer(PlayerDeletion deletion, Completion<Done> done) = 0;
    /// Keeps the best: a higher score replaces the all-time best (reachedAt = now, verified as the write
    /// is), a week best from an earlier week is replaced by this score, an equal verified score replaces
    /// an unverified best (reachedAt = now: the score was proven then), any other score changes no best.
    virtual void SubmitScore(ScoreWrite write, Completion<ScoreOutcome> done) = 0;
    virtual void UnlockAchievement(UnlockWrite write, Completion<UnlockOutcome> done) = 0;
    /// Answers how many events were stored.
    virtual void AddEvents(EventsWrite write, Completion<int64_t> done) = 0;
    /// Every event of the id is gone; answers how many there were (0 for an unknown id).
    virtual void DeleteEvents(EventsDeletion deletion, Completion<int64_t> done) = 0;

    // Reads: synchronous, from any thread.

    /// True while the store can be reached.
    virtual bool Healthy() = 0;
    /// The player whose token hashes to `hash`, or nullopt in the value for none.
    virtual StoreResult<std::optional<PlayerRecord>> FindPlayerByToken(const TokenHash& hash) = 0;
    /// As FindPlayerByToken, but may answer from the node's memory (WithTokenCache): never a player
    /// deleted on this node, but one deleted on another node until that deletion has reached this one.
    /// For the routes whose writes check the player again, and the board reads.
    virtual StoreResult<std::optional<PlayerRecord>> RecentPlayerByToken(const TokenHash& hash) {
        return FindPlayerByToken(hash);
    }
    virtual StoreResult<std::vector<UnlockRecord>> Unlocks(PlayerKey player) = 0;
    /// Calls `visit` for every stored event whose name is one of `names` (the admin's funnel).
    virtual StoreResult<Done> ForEachEvent(const std::vector<std::string>& names,
                                           const std::function<void(const StoredEvent&)>& visit) = 0;
    /// Delivers every player, best (all time, and week bests of the week that holds `now`) and unlock.
    virtual StoreResult<Done> LoadSnapshot(SnapshotSink& sink, Millis now) = 0;

    // For /metrics.

    /// Called with the number of writes in each committed batch; set before Start.
    virtual void SetBatchObserver(std::function<void(std::size_t writes)> observer) = 0;
};

/// Opens the store that `url` names, not yet started: "sqlite:PATH", a plain path (SQLite), or
/// "postgresql://..." where this build has PostgreSQL. nullptr with `why` filled otherwise.
std::unique_ptr<Store> OpenStore(const std::string& url, std::string& why);

} // namespace bl::server
