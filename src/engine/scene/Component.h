#pragma once
// A behaviour attached to a GameObject. The engine calls, in this order: Awake once when the object is
// created (or first activated, if it was created inactive), OnEnable whenever it becomes enabled and its
// object active, Start once before its first Update, Update every frame while enabled and active,
// OnDisable when it stops being so, OnDestroy when its object is destroyed. Fields are set by the scene
// before Awake. Main thread only.

#include "engine/scene/Routine.h"

#include <cstdint>

namespace bl {

class Collider;
class GameObject;
class Transform;

class Component {
public:
    Component() = default;
    virtual ~Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    GameObject& gameObject() const { return *_gameObject; }
    Transform& transform() const;

    bool enabled() const { return _enabled; }
    void SetEnabled(bool enabled);
    /// Enabled, awake, and its object active in the hierarchy.
    bool isActiveAndEnabled() const;

    /// Starts a routine owned by this component: it runs at once up to its first wait and ends when it
    /// finishes, when StopRoutine is called, or when this component's object is destroyed.
    RoutineHandle StartRoutine(Routine routine);
    void StopRoutine(RoutineHandle handle);
    void StopAllRoutines();

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    virtual void Start() {}
    /// Without an override the engine stops calling it after the first time.
    virtual void Update() { _noUpdate = true; }
    virtual void OnDestroy() {}
    /// A collider entered a trigger volume on this component's object (physics).
    virtual void OnTriggerEnter(Collider&) {}

private:
    friend class Engine;
    friend class GameObject;

    GameObject* _gameObject = nullptr;
    bool _enabled = true;
    bool _awoken = false;
    bool _started = false;
    // Whether OnEnable ran without a matching OnDisable.
    bool _enableCalled = false;
    bool _destroyed = false;
    // The frame visits only the components that need a Start or an Update, in the order they woke.
    uint64_t _wokeOrder = 0;
    bool _scheduled = false;
    bool _noUpdate = false;
};

} // namespace bl
