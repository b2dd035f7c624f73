#pragma once
// The components of one render type that are active and enabled right now, in the order they became
// so. Components join in OnEnable and leave in OnDisable, so the renderer never walks the scene.
// Main thread only.

#include <algorithm>
#include <vector>

namespace bl {

template <typename T>
class RenderRegistry {
public:
    static const std::vector<T*>& Active() { return Storage(); }
    static void Join(T* component) {
        std::vector<T*>& all = Storage();
        if (std::find(all.begin(), all.end(), component) == all.end()) {
            all.push_back(component);
        }
    }
    static void Leave(T* component) { std::erase(Storage(), component); }

private:
    static std::vector<T*>& Storage() {
        static std::vector<T*> all;
        return all;
    }
};

} // namespace bl
