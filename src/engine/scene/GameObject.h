#pragma once
// An object of a scene: a name, a tag, a layer, an activation flag, a Transform and components. Objects
// are created by a Scene (or copied from an ObjectTemplate) and destroyed with Engine::Destroy at the end
// of the frame. `name` is how logs, traces and `sim` records address the object. Main thread only.

#include "engine/scene/Component.h"
#include "engine/scene/Transform.h"

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace bl {

class Scene;

class GameObject {
public:
    GameObject(Scene& scene, std::string name, bool rectTransform);
    ~GameObject();
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    const std::string& name() const { return _name; }
    void SetName(std::string name) { _name = std::move(name); }
    const std::string& tag() const { return _tag; }
    void SetTag(std::string tag) { _tag = std::move(tag); }
    bool CompareTag(std::string_view tag) const { return _tag == tag; }
    int layer() const { return _layer; }
    void SetLayer(int layer) { _layer = layer; }

    bool activeSelf() const { return _activeSelf; }
    bool activeInHierarchy() const { return _activeInHierarchy; }
    /// Activates or deactivates this object; its components are enabled or disabled with it, and its
    /// children follow unless they are inactive themselves.
    void SetActive(bool active);

    Transform& transform() const { return *_transform; }
    Scene& scene() const { return *_scene; }
    bool destroyed() const { return _destroyPending; }
    /// Expires when the object is destroyed; for references that must not outlive it.
    std::weak_ptr<const void> lifetime() const { return _life; }

    /// Adds a component constructed from `args`. In a running scene its Awake and OnEnable run before
    /// this returns (if the object is active); in a scene being built they run when the scene activates.
    template <typename T, typename... Args>
    T& AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        auto component = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *component;
        Attach(std::move(component));
        return ref;
    }

    /// The first component of type T (or derived from it), or nullptr.
    template <typename T>
    T* GetComponent() const {
        for (const auto& c : _components) {
            if (auto* t = dynamic_cast<T*>(c.get())) {
                return t;
            }
        }
        return nullptr;
    }

    /// The first component of type T on this object or a descendant (depth first), or nullptr.
    template <typename T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !_activeInHierarchy) {
            return nullptr;
        }
        if (T* t = GetComponent<T>()) {
            return t;
        }
        for (const Transform* child : _transform->children()) {
            if (T* t = child->gameObject().GetComponentInChildren<T>(includeInactive)) {
                return t;
            }
        }
        return nullptr;
    }

    const std::vector<std::unique_ptr<Component>>& components() const { return _components; }

private:
    friend class Engine;
    friend class Scene;

    void Attach(std::unique_ptr<Component> component);

    Scene* _scene;
    std::string _name;
    std::string _tag = "Untagged";
    int _layer = 0;
    bool _activeSelf = true;
    bool _activeInHierarchy = true;
    bool _destroyPending = false;
    // Taken down by the engine, freed at its next sweep.
    bool _tornDown = false;
    std::unique_ptr<Transform> _transform;
    std::vector<std::unique_ptr<Component>> _components;
    std::shared_ptr<const char> _life;
};

} // namespace bl
