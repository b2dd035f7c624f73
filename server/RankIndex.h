#pragma once
// The leaderboards in memory: for every board of the catalogue, all-time and this week's bests ordered
// as ranks are (RankedSet), the players' names for the rows, and how many players hold each achievement.
// Built from the store's snapshot at start and kept exact by the store's change reports, so that no rank
// query ever counts rows.
//
// Thread-safe: queries take a shared lock, changes an exclusive one. A week's set is empty from the
// Monday 00:00 UTC that ends it (the `now` of queries and changes decides).

#include "server/Store.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

namespace bl::server {

struct RankRow {
    int64_t rank = 0; // 1 is the top; 0 for an unverified best, which is not ranked
    std::string name;
    int64_t score = 0;
    Millis reachedAt = 0;
    bool verified = false;
};

struct Standing {
    int64_t rank = 0;
    int64_t of = 0;
};

class RankIndex final : public ChangeListener {
public:
    /// `rankUnverified`: every best is ranked, proven by its replay or not (a private or test server;
    /// rows still say which are verified). Otherwise only verified bests are.
    explicit RankIndex(bool rankUnverified = false);
    ~RankIndex() override;

    /// Replaces everything with the store's snapshot; changes reported meanwhile are applied after it.
    /// False with `why` when the store could not deliver it (the index is then left as it was).
    bool Rebuild(Store& store, Millis now, std::string& why);
    /// Called (from a store thread) when the store asks for a resync; the owner schedules a Rebuild.
    void SetResyncHandler(std::function<void()> handler);
    /// True while the index is known to miss changes (a reload after a resync failed and is not yet
    /// done again): its ranks may be wrong, and the routes that answer them say 503 instead.
    bool Stale() const { return _stale.load(); }
    void SetStale(bool stale) { _stale.store(stale); }

    // Queries. `board` is a catalogue board; `week` picks this week's set.

    int64_t Total(std::string_view board, bool week, Millis now) const;
    /// The player's row, or nullopt when they have no score in that span. An unverified best is the
    /// player's own row (rank 0, not verified) but not among the ranked rows of anyone.
    std::optional<RankRow> RowOf(std::string_view board, bool week, PlayerKey player, Millis now) const;
    /// The rows at ranks [firstRank, firstRank + count), fewer at the end.
    std::vector<RankRow> Rows(std::string_view board, bool week, int64_t firstRank, int64_t count,
                              Millis now) const;
    /// The player's rank "of" the players in that span; rank 0 when they have none there.
    Standing StandingOf(std::string_view board, bool week, PlayerKey player, Millis now) const;

    int64_t Players() const;
    int64_t Holders(std::string_view achievement) const;
    /// Entries over every board and span, for /metrics.
    int64_t Size() const;

    // ChangeListener
    void OnPlayerCreated(PlayerKey player, std::string_view name) override;
    void OnBestChanged(const BestRecord& best) override;
    void OnUnlocked(PlayerKey player, std::string_view achievement) override;
    void OnPlayerDeleted(PlayerKey player) override;
    void OnResync() override;

    struct State;

private:
    struct Change;
    void Apply(const Change& change);

    mutable std::shared_mutex _mutex;
    std::unique_ptr<State> _state;
    // While a rebuild reads the snapshot, changes are applied to the old state and kept here too.
    std::mutex _pendingMutex;
    bool _rebuilding = false;
    std::vector<Change> _pending;
    std::function<void()> _resync;
    std::atomic<bool> _stale{false};
    const bool _rankUnverified;
};

} // namespace bl::server
