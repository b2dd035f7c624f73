#pragma once
// Box colliders, ray casts and trigger volumes.
//
// A BoxCollider is an oriented box on its object (size and centre in the object's local space, scaled by
// its transform). It takes part while its object is active and it is enabled. Ray casts return the first
// collider met on the given layers (a box scaled to nothing has no inside and is never met). A trigger collider reports every other collider that enters it to
// OnTriggerEnter of the components on both objects, in the physics step of the frame; entries are found by
// sweeping each collider from where it stood at the previous step to where it stands now, so a collider
// that moves through a volume within one frame, however long, still enters it. Main thread only.

#include "engine/scene/Component.h"
#include "engine/scene/Transform.h"

#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <vector>

namespace bl {

class Engine;
class Transform;

/// One bit per layer (0..31).
using LayerMask = uint32_t;
inline constexpr LayerMask LayerBit(int layer) { return 1u << static_cast<unsigned>(layer); }
inline constexpr LayerMask kAllLayers = 0xFFFFFFFFu;

class BoxCollider;

class Collider : public Component {
public:
    bool isTrigger = false;

    void OnEnable() override;
    void OnDisable() override;

    /// This collider as a box, or nullptr.
    const BoxCollider* box() const { return _box; }

protected:
    const BoxCollider* _box = nullptr;
};

class BoxCollider : public Collider {
public:
    BoxCollider() { _box = this; }

    glm::vec3 size{1.0f};
    glm::vec3 center{0.0f};

    /// The box's axis-aligned bounds in world space; kept until its transform, an ancestor, the size or
    /// the centre changes.
    void WorldBounds(glm::vec3& min, glm::vec3& max) const;

private:
    friend class PhysicsWorld;
    /// Brings the cached bounds up to date; nothing to do while no transform anywhere has changed.
    void RefreshBounds() const {
        if (Transform::changeClock() != _boundsClock || size != _boundsSize || center != _boundsCenter) {
            RecomputeBounds();
        }
    }
    void RecomputeBounds() const;

    mutable uint64_t _boundsClock = 0;
    mutable uint64_t _boundsVersion = 0;
    // Room the tests that rule this box out leave around its bounds.
    mutable float _boundsSlack = 0.0f;
    mutable glm::vec3 _boundsSize{0.0f}, _boundsCenter{0.0f};
    mutable glm::vec3 _boundsMin{0.0f}, _boundsMax{0.0f};
};

struct RaycastHit {
    Collider* collider = nullptr;
    Transform* transform = nullptr;
    glm::vec3 point{0.0f};
    float distance = 0.0f;
};

class PhysicsWorld {
public:
    PhysicsWorld() = default;
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    /// The world of the running engine, or nullptr when physics is not installed.
    static PhysicsWorld* Current() { return s_current; }

    /// Casts a ray of `maxDistance` from `origin` along `direction` (need not be unit length) and fills
    /// `hit` with the first collider met on `layers`. False when it meets none.
    bool Raycast(glm::vec3 origin, glm::vec3 direction, float maxDistance, LayerMask layers, RaycastHit& hit) const;

    /// Finds the trigger entries caused by motion since the previous step and reports them.
    void Step();

    const std::vector<Collider*>& colliders() const { return _colliders; }

private:
    friend class Collider;
    friend void InstallPhysics(Engine& engine);
    struct Tracked {
        Collider* collider = nullptr;
        // The centre of the bounds at the previous step.
        glm::vec3 previousCenter{0.0f};
        bool hasPrevious = false;
        // This step's bounds, where the sweep starts from, and whether the collider is a trigger.
        glm::vec3 min{0.0f}, max{0.0f};
        glm::vec3 from{0.0f};
        bool swept = false;
        bool trigger = false;
        // Beyond these, with room to spare, the step's sweep cannot find the box.
        glm::vec3 reachMin{0.0f}, reachMax{0.0f};
    };
    struct Pair {
        Collider* trigger;
        Collider* other;
    };

    void Add(Collider& c);
    void Remove(Collider& c);

    static inline PhysicsWorld* s_current = nullptr;
    std::vector<Collider*> _colliders;
    std::vector<Tracked> _tracked;
    std::vector<Pair> _inside;
    std::vector<Pair> _entered;
    std::vector<size_t> _triggers;
};

/// Creates the physics world and adds its step to the engine's frame.
void InstallPhysics(Engine& engine);

namespace Physics {
/// Shorthand for the current world's Raycast; false when physics is not installed.
bool Raycast(glm::vec3 origin, glm::vec3 direction, float maxDistance, LayerMask layers, RaycastHit& hit);
} // namespace Physics

} // namespace bl
