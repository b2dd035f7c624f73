#pragma once
// The engine: the scenes, the objects' lifecycle, the routines and the frame. One Engine exists at a
// time (tests make their own); Engine::Current() reaches it. Each Frame() runs, in order:
//   1. Time (real frame time clamped to Time::maximumDeltaTime, scaled by the time scale)
//   2. Input systems (pointer events to the canvases; button handlers run here, at the frame's time)
//   3. Physics systems (trigger entries since the previous step)
//   4. Start of components that have not started, then Update of every active component, in order
//   5. Tween systems
//   6. Routines whose wait is over
//   7. End of frame: deferred destroys, scene loads and activations
//   8. Render systems (none in headless runs)
// Main thread only.

#include "engine/scene/GameObject.h"
#include "engine/scene/ObjectTemplate.h"
#include "engine/scene/Routine.h"
#include "engine/scene/Scene.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace bl {

enum class FramePhase { Input, Physics, Tweens, Render };

/// The progress of an asynchronous scene load. Progress stops at 0.9 while activation is held back.
struct AsyncOperation {
    float progress = 0.0f;
    bool isDone = false;
    bool allowSceneActivation = true;
};

using SceneBuilder = std::function<void(Scene&)>;

class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    static Engine& Current();
    static bool HasCurrent() { return s_current != nullptr; }
    /// True while the engine tears down its scenes; singletons refuse access then.
    static bool ShuttingDown() { return s_shuttingDown; }

    // Scenes.
    void RegisterScene(std::string name, SceneBuilder builder);
    bool HasScene(std::string_view name) const;
    /// Builds the scene and activates it at the end of this frame, unloading the active scene.
    /// Returns false (and logs) for an unknown name.
    bool LoadScene(std::string_view name);
    /// Builds the scene in the background; it activates at the end of the first frame in which the
    /// operation allows activation. Returns nullptr (and logs) for an unknown name.
    std::shared_ptr<AsyncOperation> LoadSceneAsync(std::string_view name);
    /// Builds and activates at once; for start-up and tests, outside a frame.
    bool LoadSceneNow(std::string_view name);
    Scene* activeScene() const { return _active.get(); }
    /// The root that survives every scene load.
    Scene& persistentScene() const { return *_persistent; }

    // Objects.
    GameObject& Instantiate(const ObjectTemplate& objectTemplate, Transform* parent, glm::vec3 worldPosition,
                            glm::quat worldRotation = glm::quat(1, 0, 0, 0));
    /// Destroys the object and its children at the end of the frame. Destroying twice is harmless.
    void Destroy(GameObject& object);
    /// Moves a root object (and its children) under the root that survives scene loads.
    void DontDestroyOnLoad(GameObject& object);

    /// The first active component of type T in the live scenes, or nullptr.
    template <typename T>
    T* FindObjectOfType() const {
        for (Scene* scene : {_persistent.get(), _active.get()}) {
            if (scene == nullptr) {
                continue;
            }
            for (const auto& object : scene->objects()) {
                if (!object->activeInHierarchy() || object->destroyed()) {
                    continue;
                }
                if (T* t = object->GetComponent<T>()) {
                    return t;
                }
            }
        }
        return nullptr;
    }

    /// Holds back Awake of components created until the matching EndBatch.
    void BeginBatch() { ++_batchDepth; }
    void EndBatch();

    // The frame.
    void Frame(double realSeconds);
    /// Adds a system to a phase; systems of a phase run in the order added.
    void AddSystem(FramePhase phase, std::function<void()> system);

    // Routines (Component::StartRoutine is the usual way in).
    RoutineHandle StartRoutine(Component& owner, Routine routine);
    void StopRoutine(RoutineHandle handle);
    void StopRoutinesOf(const Component& owner);
    bool RoutineRunning(RoutineHandle handle) const;

    // Called by GameObject, Transform and Component.
    void OnCreated(GameObject& object);
    void OnComponentAdded(Component& component);
    void OnActiveChanged(GameObject& object);
    void OnParentChanged(GameObject& object);
    void OnEnabledChanged(Component& component);

private:
    struct RoutineEntry {
        RoutineHandle id = 0;
        Component* owner = nullptr;
        Routine::Handle h{};
        long waitingSince = 0;
        bool done = false;
    };
    // A component the frame visits, by the order it woke in; `component` is null once it leaves (the
    // slot stays until the end of the frame, so that a pass can find its place again).
    struct Scheduled {
        uint64_t order = 0;
        Component* component = nullptr;
    };
    struct PendingLoad {
        std::string name;
        std::shared_ptr<AsyncOperation> operation;
        std::unique_ptr<Scene> staged;
    };

    void Awaken(GameObject& object);
    void RefreshHierarchy(GameObject& object, bool parentActive);
    void CallEnable(Component& c);
    void CallDisable(Component& c);
    /// Lists or unlists the component for the frame's Start and Update passes, after any change of what
    /// decides it (woken, enabled, active in the hierarchy, destroyed, Update found empty).
    void Reschedule(Component& c);
    /// The index after the slot of `order`, which calls since `index` was read may have moved.
    size_t NextScheduled(size_t index, uint64_t order) const;
    /// Enabled, awake, not destroyed, and its object active in the hierarchy.
    static bool Runs(const Component& c);
    void RunStarts();
    void RunUpdates();
    void RunRoutines();
    void EndOfFrame();
    void DestroyNow(GameObject& object);
    /// Frees the objects DestroyNow took down and clears every list of them.
    void SweepDestroyed();
    void DestroyAll(Scene& scene);
    void CollectSubtree(GameObject& object, std::vector<GameObject*>& out) const;
    void MoveSubtree(GameObject& object, Scene& to);
    std::unique_ptr<Scene> Build(std::string_view name);
    void Activate(std::unique_ptr<Scene> scene);
    void ResumeRoutine(RoutineEntry& entry);

    static inline Engine* s_current = nullptr;
    static inline bool s_shuttingDown = false;

    std::vector<std::pair<std::string, SceneBuilder>> _builders;
    std::unique_ptr<Scene> _persistent;
    std::unique_ptr<Scene> _active;
    std::vector<PendingLoad> _pending;
    std::vector<Scheduled> _schedule;
    bool _scheduleHoles = false;
    // Some listed component may not have started yet.
    bool _startsPending = false;
    uint64_t _nextWokeOrder = 0;
    std::vector<GameObject*> _destroyQueue;
    std::vector<GameObject*> _batchCreated;
    int _batchDepth = 0;
    std::vector<RoutineEntry> _routines;
    RoutineHandle _nextRoutine = 0;
    std::vector<std::function<void()>> _systems[4];
    std::vector<GameObject*> _scratch;
    std::vector<Scene*> _sweepScenes;
};

/// Shorthands for the current engine.
inline void Destroy(GameObject& object) { Engine::Current().Destroy(object); }
inline GameObject& Instantiate(const ObjectTemplate& t, Transform* parent, glm::vec3 position,
                               glm::quat rotation = glm::quat(1, 0, 0, 0)) {
    return Engine::Current().Instantiate(t, parent, position, rotation);
}

} // namespace bl
