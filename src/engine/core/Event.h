#pragma once
// An ordered list of callbacks. Raise calls them in the order they were added. A callback may add or
// remove callbacks while the event is being raised: a removed one is not called again, an added one is
// first called by the next raise. Raising with no callbacks does nothing. Main thread only.

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace bl {

/// Identifies one subscription; 0 is "none".
using EventHandle = uint64_t;

template <typename... Args>
class Event {
public:
    using Callback = std::function<void(Args...)>;

    EventHandle Add(Callback callback) {
        const EventHandle handle = ++s_nextHandle;
        _entries.push_back({handle, std::move(callback)});
        return handle;
    }

    /// Removes the subscription; an unknown or zero handle is ignored.
    void Remove(EventHandle handle) {
        for (Entry& entry : _entries) {
            if (entry.handle == handle && handle != 0) {
                entry.handle = 0;
                _dirty = true;
            }
        }
        Compact();
    }

    void Raise(Args... args) {
        const size_t count = _entries.size();
        ++_raising;
        for (size_t i = 0; i < count && i < _entries.size(); ++i) {
            if (_entries[i].handle != 0) {
                // Copy: the callback may add to the list and move the entries.
                Callback callback = _entries[i].callback;
                callback(args...);
            }
        }
        --_raising;
        Compact();
    }

    /// Live subscriptions.
    size_t Count() const {
        size_t n = 0;
        for (const Entry& entry : _entries) {
            n += entry.handle != 0 ? 1 : 0;
        }
        return n;
    }

    void Clear() {
        for (Entry& entry : _entries) {
            entry.handle = 0;
        }
        _dirty = true;
        Compact();
    }

private:
    struct Entry {
        EventHandle handle;
        Callback callback;
    };

    void Compact() {
        if (_raising == 0 && _dirty) {
            std::erase_if(_entries, [](const Entry& e) { return e.handle == 0; });
            _dirty = false;
        }
    }

    std::vector<Entry> _entries;
    int _raising = 0;
    bool _dirty = false;
    static inline EventHandle s_nextHandle = 0;
};

} // namespace bl
