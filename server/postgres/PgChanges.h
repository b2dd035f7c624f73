#pragma once
// How the nodes over one PostgreSQL keep each other's rank indexes exact. Each node's writer reports its
// own changes to its index as it writes them, and sends them with the batch's commit as NOTIFY payloads
// (delivered to every listening node in commit order, only once the transaction has committed). Each
// node applies the other nodes' changes as they arrive.
//
// One race needs care: a node's own write of a row can reach its index before another node's older write
// of the same row arrives (that one committed first, but its notification is still on its way). The
// relay remembers the rows this node has reported until its own notification comes back — by then every
// older commit has been delivered — and drops other nodes' changes to those rows meanwhile.

#include "server/Store.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace bl::server::pg {

inline constexpr const char* kChangesChannel = "bl_changes";
/// A NOTIFY payload must stay under 8000 bytes.
inline constexpr std::size_t kMaxPayloadBytes = 7000;

struct Change {
    enum class Kind { Created, Best, Unlocked, Deleted };
    Kind kind = Kind::Created;
    PlayerKey player = 0;
    std::string text; // the name (Created) or the achievement (Unlocked)
    BestRecord best;  // Best
};

/// One payload: the changes of part of one committed batch of one node.
struct ChangeMessage {
    std::string node;
    uint64_t batch = 0;
    std::vector<Change> changes;
};

/// The payloads for one batch's changes, each under kMaxPayloadBytes. `node` is url-safe.
std::vector<std::string> EncodeChanges(std::string_view node, uint64_t batch,
                                       const std::vector<Change>& changes);
/// nullopt for a payload this build did not write.
std::optional<ChangeMessage> DecodeChanges(std::string_view payload);

/// Calls the listener with a change.
void Report(ChangeListener& listener, const Change& change);

class ChangeRelay {
public:
    ChangeRelay(std::string node, ChangeListener* listener) : _node(std::move(node)), _listener(listener) {}

    const std::string& Node() const { return _node; }

    /// Writer thread: reports a change of this node's batch `batch` (not yet committed) to the listener.
    void ReportLocal(uint64_t batch, const Change& change);
    /// Notification thread: a payload arrived; other nodes' changes are reported unless stale.
    void OnPayload(std::string_view payload);
    /// After the listener resyncs, nothing reported before needs guarding.
    void Clear();

    /// Rows guarded now (for tests).
    std::size_t Guarded() const;

private:
    static std::string RowKey(const Change& change);
    static std::string PlayerKeyText(PlayerKey player);

    std::string _node;
    ChangeListener* _listener;
    mutable std::mutex _mutex;
    std::unordered_map<std::string, uint64_t> _guarded; // row → the last batch that wrote it here
    std::deque<std::pair<uint64_t, std::string>> _order;
};

} // namespace bl::server::pg
