/*
 * Answers repeated token lookups from memory by wrapping a store in one that keeps the players it
 * has recently found. Lookups try the cache first, then ask the inner store and remember a player
 * it finds, while writes and the other reads pass straight through. The wrapper registers itself
 * as the inner store's listener, drops cached entries on deletions and resyncs, then hands each
 * change on to the outer listener. A generation counter, raised by every invalidation, keeps a
 * slow lookup from putting back a player removed in the meantime.
 */
#include "server/TokenCache.h"

#include <utility>

namespace bl::server {

uint64_t TokenCache::Generation() const {
    std::shared_lock lock(_mutex);
    return _generation;
}

// The player is returned as a copy, since the entry may be erased once the lock is released.
// nullopt means only that the hash is not cached.
std::optional<PlayerRecord> TokenCache::Find(const TokenHash& hash) const {
    std::shared_lock lock(_mutex);
    const auto found = _byToken.find(hash);
    if (found == _byToken.end()) {
        return std::nullopt;
    }
    return found->second;
}

// `generation` must have been taken before the store was read. If it was 7 then and a Forget has
// since raised it to 8, the record may be of a deleted player and is dropped. Checking and
// inserting under one exclusive lock leaves no gap for an invalidation between them.
void TokenCache::Remember(const TokenHash& hash, const PlayerRecord& player, uint64_t generation) {
    std::unique_lock lock(_mutex);
    if (!_usable || generation != _generation) {
        return;
    }
    // A full cache is emptied rather than trimmed: with a capacity of 2, remembering a third
    // player leaves just that one.
    if (_byToken.size() >= _capacity) {
        _byToken.clear();
        _tokenOf.clear();
    }
    _byToken.insert_or_assign(hash, player);
    _tokenOf.insert_or_assign(player.key, hash);
}

void TokenCache::Forget(PlayerKey player) {
    std::unique_lock lock(_mutex);
    // Raised even when the player is not cached, because a lookup under way may already have read
    // them.
    ++_generation;
    if (const auto token = _tokenOf.find(player); token != _tokenOf.end()) {
        _byToken.erase(token->second);
        _tokenOf.erase(token);
    }
}

void TokenCache::Clear() {
    std::unique_lock lock(_mutex);
    ++_generation;
    _byToken.clear();
    _tokenOf.clear();
}

// Empties the cache in both directions. While unusable, nothing is remembered, so Find misses and
// lookups reach the store; raising the generation also refuses lookups begun before the switch.
void TokenCache::SetUsable(bool usable) {
    std::unique_lock lock(_mutex);
    ++_generation;
    _usable = usable;
    _byToken.clear();
    _tokenOf.clear();
}

std::size_t TokenCache::Size() const {
    std::shared_lock lock(_mutex);
    return _byToken.size();
}

namespace {

// The store with its token lookups cached. It stands between the store and the listener, so that it
// hears every deletion and resync the store reports, from this node and from the others.
class CachedTokenStore final : public Store, private ChangeListener {
public:
    CachedTokenStore(std::unique_ptr<Store> inner, std::size_t capacity)
        : _inner(std::move(inner)), _cache(capacity) {
        _inner->SetListener(this);
    }

    std::string_view Kind() const override { return _inner->Kind(); }
    bool Start(std::string& why) override { return _inner->Start(why); }
    void Stop() override { _inner->Stop(); }
    void SetListener(ChangeListener* listener) override { _listener = listener; }
    void SetBatchObserver(std::function<void(std::size_t)> observer) override {
        _inner->SetBatchObserver(std::move(observer));
    }

    void CreatePlayer(NewPlayer player, Completion<PlayerRecord> done) override {
        _inner->CreatePlayer(std::move(player), std::move(done));
    }
    void DeletePlayer(PlayerDeletion deletion, Completion<Done> done) override {
        // Copied out first, as `deletion` is moved away in the call below.
        const PlayerKey player = deletion.player;
        // The listener can hear of the deletion before it is committed, and a lookup in that gap
        // may read the player and cache them again. This second Forget removes such an entry.
        _inner->DeletePlayer(std::move(deletion),
                             [this, player, done = std::move(done)](StoreResult<Done> result) {
                                 // Whatever the outcome: a failed commit may still have deleted.
                                 _cache.Forget(player);
                                 done(std::move(result));
                             });
    }
    void SubmitScore(ScoreWrite write, Completion<ScoreOutcome> done) override {
        _inner->SubmitScore(std::move(write), std::move(done));
    }
    void UnlockAchievement(UnlockWrite write, Completion<UnlockOutcome> done) override {
        _inner->UnlockAchievement(std::move(write), std::move(done));
    }
    void AddEvents(EventsWrite write, Completion<int64_t> done) override {
        _inner->AddEvents(std::move(write), std::move(done));
    }
    void DeleteEvents(EventsDeletion deletion, Completion<int64_t> done) override {
        _inner->DeleteEvents(std::move(deletion), std::move(done));
    }

    bool Healthy() override { return _inner->Healthy(); }
    StoreResult<std::optional<PlayerRecord>> FindPlayerByToken(const TokenHash& hash) override {
        return _inner->FindPlayerByToken(hash);
    }
    StoreResult<std::optional<PlayerRecord>> RecentPlayerByToken(const TokenHash& hash) override {
        if (std::optional<PlayerRecord> known = _cache.Find(hash)) {
            return StoreResult<std::optional<PlayerRecord>>::Success(std::move(known));
        }
        // Taken before the read, so that a deletion during it makes Remember refuse the result.
        const uint64_t generation = _cache.Generation();
        StoreResult<std::optional<PlayerRecord>> found = _inner->FindPlayerByToken(hash);
        // Faults and unknown tokens are not cached, so a token unknown now is looked up afresh
        // next time.
        if (found.Ok() && found.value->has_value()) {
            _cache.Remember(hash, **found.value, generation);
        }
        return found;
    }
    StoreResult<std::vector<UnlockRecord>> Unlocks(PlayerKey player) override {
        return _inner->Unlocks(player);
    }
    StoreResult<Done> ForEachEvent(const std::vector<std::string>& names,
                                   const std::function<void(const StoredEvent&)>& visit) override {
        return _inner->ForEachEvent(names, visit);
    }
    StoreResult<Done> LoadSnapshot(SnapshotSink& sink, Millis now) override {
        return _inner->LoadSnapshot(sink, now);
    }

private:
    void OnPlayerCreated(PlayerKey player, std::string_view name) override {
        if (_listener != nullptr) {
            _listener->OnPlayerCreated(player, name);
        }
    }
    void OnBestChanged(const BestRecord& best) override {
        if (_listener != nullptr) {
            _listener->OnBestChanged(best);
        }
    }
    void OnUnlocked(PlayerKey player, std::string_view achievement) override {
        if (_listener != nullptr) {
            _listener->OnUnlocked(player, achievement);
        }
    }
    void OnPlayerDeleted(PlayerKey player) override {
        _cache.Forget(player);
        if (_listener != nullptr) {
            _listener->OnPlayerDeleted(player);
        }
    }
    void OnResync() override {
        // Emptied before the listener is told, as deletions may have been missed.
        _cache.Clear();
        if (_listener != nullptr) {
            _listener->OnResync();
        }
    }
    void OnHearingOthers(bool hearing) override {
        _cache.SetUsable(hearing);
        if (_listener != nullptr) {
            _listener->OnHearingOthers(hearing);
        }
    }

    std::unique_ptr<Store> _inner;
    ChangeListener* _listener = nullptr;
    TokenCache _cache;
};

} // namespace

std::unique_ptr<Store> WithTokenCache(std::unique_ptr<Store> inner, std::size_t capacity) {
    if (!inner) {
        return nullptr;
    }
    return std::make_unique<CachedTokenStore>(std::move(inner), capacity);
}

} // namespace bl::server
