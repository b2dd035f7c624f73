#pragma once
// Which player a token belongs to, held in the node so that the busy routes do not ask the database at
// every request. A deleted player's token must never pass, so the cache forgets a player
//   - when this node's deletion of the player has committed, before the deletion is answered;
//   - when another node's deletion is heard (the store's listener hears it after that commit);
//   - wholesale, when the store says changes may have been missed (OnResync); and it keeps nothing while
//     the store says it cannot hear other nodes' changes (OnHearingOthers false, until true again).
// A lookup that raced a deletion (it read the player before the deletion committed) keeps nothing: every
// forgetting moves a generation on, and a lookup only keeps what it read if none happened meanwhile.
//
// Writes stay exact on their own: the store checks the player inside the write's transaction. Only the
// board reads of another node may still pass a deleted player's token for as long as its deletion takes to
// reach that node — the same moment its rank index hears of the deletion.
//
//     std::unique_ptr<Store> store = WithTokenCache(OpenStore(url, why));

#include "server/Store.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <unordered_map>

namespace bl::server {

class TokenCache {
public:
    static constexpr std::size_t kDefaultCapacity = 100000;

    explicit TokenCache(std::size_t capacity = kDefaultCapacity) : _capacity(capacity) {}

    /// Taken before the store is asked; handed to Remember with what it answered.
    uint64_t Generation() const;
    std::optional<PlayerRecord> Find(const TokenHash& hash) const;
    /// Keeps `player` for `hash`, unless a player was forgotten since `generation` was taken or the cache
    /// is off. A full cache starts again empty.
    void Remember(const TokenHash& hash, const PlayerRecord& player, uint64_t generation);
    void Forget(PlayerKey player);
    /// Forgets everything.
    void Clear();
    /// Forgets everything; while not usable it remembers nothing.
    void SetUsable(bool usable);

    std::size_t Size() const;

private:
    const std::size_t _capacity;
    mutable std::shared_mutex _mutex;
    uint64_t _generation = 0;
    bool _usable = true;
    std::unordered_map<TokenHash, PlayerRecord> _byToken;
    std::unordered_map<PlayerKey, TokenHash> _tokenOf;
};

/// `inner` with its token lookups cached (see above); nullptr stays nullptr.
std::unique_ptr<Store> WithTokenCache(std::unique_ptr<Store> inner,
                                      std::size_t capacity = TokenCache::kDefaultCapacity);

} // namespace bl::server
