#pragma once
// An object template (a prefab): a builder that creates a configured object tree. Copying it with
// Engine::Instantiate creates a new tree, places it, and only then wakes its components, so that every
// field the builder sets is in place before Awake.

#include <functional>
#include <string>

namespace bl {

class GameObject;
class Scene;
class Transform;

struct ObjectTemplate {
    std::string name;
    /// Creates the tree's root (and its children) in `scene` under `parent`, and returns the root.
    std::function<GameObject&(Scene& scene, Transform* parent)> build;

    explicit operator bool() const { return static_cast<bool>(build); }
};

} // namespace bl
