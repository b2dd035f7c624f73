#pragma once
// The components of one render type that are active and enabled right now, in the order they became
// so. Components join in OnEnable and leave in OnDisable, so the renderer never walks the scene. Joining
// and leaving take constant time: a leaving component's place is emptied and the list closes up the next
// time it is read, so that loading or tearing down a scene of many meshes stays linear in their number.
// Main thread only.

#include <cstddef>
#include <unordered_map>
#include <vector>

namespace bl {

template <typename T>
class RenderRegistry {
public:
    static const std::vector<T*>& Active() {
        State& s = Storage();
        if (s.holes > 0) {
            size_t kept = 0;
            for (T* component : s.all) {
                if (component != nullptr) {
                    s.index[component] = kept;
                    s.all[kept++] = component;
                }
            }
            s.all.resize(kept);
            s.holes = 0;
        }
        return s.all;
    }
    static void Join(T* component) {
        State& s = Storage();
        if (s.index.try_emplace(component, s.all.size()).second) {
            s.all.push_back(component);
        }
    }
    static void Leave(T* component) {
        State& s = Storage();
        const auto it = s.index.find(component);
        if (it != s.index.end()) {
            s.all[it->second] = nullptr;
            s.index.erase(it);
            ++s.holes;
        }
    }

private:
    struct State {
        std::vector<T*> all;
        std::unordered_map<T*, size_t> index;
        size_t holes = 0;
    };
    static State& Storage() {
        static State state;
        return state;
    }
};

} // namespace bl
