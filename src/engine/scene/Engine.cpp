/*
 * Moves objects and components from waking to destruction and runs the frame. Flags on each
 * component record how far it has come, and Reschedule turns them into a slot in _schedule, sorted
 * by wake order, which the Start and Update passes walk. Handlers may create, re-parent or destroy
 * objects in the middle of a pass, so loops go by index or over snapshots, and state is set before
 * a handler is called. Destruction has three steps: Destroy queues, DestroyNow calls the handlers
 * and marks the objects, and SweepDestroyed frees them. Routines are marked done first and have
 * their coroutine frames freed later in the same spirit.
 */
#include "engine/scene/Engine.h"

#include "engine/core/LateAssets.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/Trace.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>

namespace bl {

Engine::Engine() {
    if (s_current != nullptr) {
        Log::Error("Engine: a second engine was created while one runs");
        std::abort();
    }
    s_current = this;
    s_shuttingDown = false;
    _persistent = std::make_unique<Scene>("DontDestroyOnLoad");
    // Live from the start, since Activate never handles this scene and Awaken ignores objects in a
    // scene that is not live.
    _persistent->_live = true;
    _schedule.reserve(4096);
    _routines.reserve(256);
    _destroyQueue.reserve(256);
    _scratch.reserve(256);
}

Engine::~Engine() {
    // s_current stays set until the end of the teardown, because handlers reach the engine through
    // Current().
    s_shuttingDown = true;
    // Unload the scene first, then the survivors, each object receiving OnDisable and OnDestroy.
    for (Scene* scene : {_active.get(), _persistent.get()}) {
        if (scene != nullptr) {
            DestroyAll(*scene);
        }
    }
    // Stopping a routine only marks its entry, so coroutine frames can still exist here and must
    // be destroyed by hand. A null handle means the frame was already freed.
    for (RoutineEntry& entry : _routines) {
        if (entry.h) {
            entry.h.destroy();
        }
    }
    _routines.clear();
    _pending.clear();
    _active.reset();
    _persistent.reset();
    s_current = nullptr;
    s_shuttingDown = false;
}

Engine& Engine::Current() {
    assert(s_current != nullptr && "no engine is running");
    return *s_current;
}

// Scenes ---------------------------------------------------------------------------------------------

void Engine::RegisterScene(std::string name, SceneBuilder builder) {
    // Registering a name again replaces its builder in place, so names stay unique and the last
    // registration wins.
    for (auto& entry : _builders) {
        if (entry.first == name) {
            entry.second = std::move(builder);
            return;
        }
    }
    _builders.emplace_back(std::move(name), std::move(builder));
}

bool Engine::HasScene(std::string_view name) const {
    return std::any_of(_builders.begin(), _builders.end(), [&](const auto& e) { return e.first == name; });
}

std::unique_ptr<Scene> Engine::Build(std::string_view name) {
    for (const auto& entry : _builders) {
        if (entry.first == name) {
            // The scene is not live while its builder runs, so the objects it creates stay asleep
            // until Activate.
            auto scene = std::make_unique<Scene>(entry.first);
            entry.second(*scene);
            return scene;
        }
    }
    return nullptr;
}

bool Engine::LoadScene(std::string_view name) {
    if (!HasScene(name)) {
        Log::Error("Engine: no scene is registered as '" + std::string(name) + "'");
        return false;
    }
    auto operation = std::make_shared<AsyncOperation>();
    // No caller sees this operation, so allowSceneActivation keeps its default of true and the
    // load activates as soon as it is built. The name was checked above and builders are never
    // removed, so the later Build finds it.
    _pending.push_back({std::string(name), operation, nullptr});
    return true;
}

std::shared_ptr<AsyncOperation> Engine::LoadSceneAsync(std::string_view name) {
    if (!HasScene(name)) {
        Log::Error("Engine: no scene is registered as '" + std::string(name) + "'");
        return nullptr;
    }
    auto operation = std::make_shared<AsyncOperation>();
    _pending.push_back({std::string(name), operation, nullptr});
    return operation;
}

bool Engine::LoadSceneNow(std::string_view name) {
    // Built before anything is unloaded, so an unknown name leaves the active scene as it was.
    // This path does not wait for LateAssets.
    std::unique_ptr<Scene> scene = Build(name);
    if (scene == nullptr) {
        Log::Error("Engine: no scene is registered as '" + std::string(name) + "'");
        return false;
    }
    Activate(std::move(scene));
    return true;
}

void Engine::Activate(std::unique_ptr<Scene> scene) {
    if (_active != nullptr) {
        DestroyAll(*_active);
        // The sweep in DestroyAll leaves null slots in the queue where torn-down objects were;
        // this drops them.
        std::erase(_destroyQueue, nullptr);
        _active.reset();
    }
    _active = std::move(scene);
    // Must precede the wake loop below, because Awaken returns at once for a scene that is not
    // live.
    _active->_live = true;
    if (Trace::Enabled()) {
        Trace::Emit("scene", {{"name", _active->name()}});
    }
    // Awake may create objects (they wake at once) or move objects to the surviving root, so wake a
    // snapshot of the scene as it was built.
    std::vector<GameObject*> built;
    built.reserve(_active->_objects.size());
    for (const auto& object : _active->_objects) {
        built.push_back(object.get());
    }
    for (GameObject* object : built) {
        Awaken(*object);
    }
}

void Engine::DestroyAll(Scene& scene) {
    // Only roots are listed, since DestroyNow takes the whole subtree. The separate list keeps the
    // loop steady while handlers change the scene, and torn-down objects stay readable until the
    // sweep.
    std::vector<GameObject*> roots;
    for (const auto& object : scene._objects) {
        if (object->transform().parent() == nullptr) {
            roots.push_back(object.get());
        }
    }
    for (GameObject* root : roots) {
        // An OnDestroy handler may have destroyed a later root already, or moved it to another scene.
        if (!root->_tornDown && root->_scene == &scene) {
            DestroyNow(*root);
        }
    }
    SweepDestroyed();
}

// Objects ---------------------------------------------------------------------------------------------

GameObject& Engine::Instantiate(const ObjectTemplate& objectTemplate, Transform* parent, glm::vec3 worldPosition,
                                glm::quat worldRotation) {
    // The new object joins its parent's scene, or else the active scene, or the persistent one
    // when no scene is active.
    Scene* scene = parent != nullptr ? &parent->gameObject().scene() : _active.get();
    if (scene == nullptr) {
        scene = _persistent.get();
    }
    // The batch delays Awake until position and rotation are set; without it, components would
    // wake before the root is placed.
    BeginBatch();
    GameObject& root = objectTemplate.build(*scene, parent);
    root.transform().SetPosition(worldPosition);
    root.transform().SetRotation(worldRotation);
    EndBatch();
    return root;
}

void Engine::EndBatch() {
    assert(_batchDepth > 0);
    // Only the outermost batch wakes objects. An Instantiate inside a caller's batch takes the
    // depth from 1 to 2 and back to 1, and returns here.
    if (--_batchDepth > 0) {
        return;
    }
    // Awake may create more objects and grow the list.
    for (size_t i = 0; i < _batchCreated.size(); ++i) {
        Awaken(*_batchCreated[i]);
    }
    _batchCreated.clear();
}

void Engine::Destroy(GameObject& object) {
    if (object._destroyPending) {
        return;
    }
    // Besides stopping a second queue entry, the flag keeps Awaken from waking the object.
    // Children get theirs in DestroyNow.
    object._destroyPending = true;
    _destroyQueue.push_back(&object);
}

void Engine::DontDestroyOnLoad(GameObject& object) {
    if (object.transform().parent() != nullptr) {
        // MoveSubtree changes scene ownership but leaves the parent link alone, so a child must
        // become a root first.
        object.transform().SetParent(nullptr, true);
    }
    if (&object.scene() != _persistent.get()) {
        MoveSubtree(object, *_persistent);
    }
}

void Engine::CollectSubtree(GameObject& object, std::vector<GameObject*>& out) const {
    // A parent is listed before its children, which sets the order of handler calls in DestroyNow.
    out.push_back(&object);
    for (Transform* child : object.transform().children()) {
        CollectSubtree(child->gameObject(), out);
    }
}

void Engine::MoveSubtree(GameObject& object, Scene& to) {
    std::vector<GameObject*> subtree;
    CollectSubtree(object, subtree);
    for (GameObject* member : subtree) {
        Scene& from = *member->_scene;
        if (&from == &to) {
            continue;
        }
        auto it = std::find_if(from._objects.begin(), from._objects.end(),
                               [&](const auto& p) { return p.get() == member; });
        if (it != from._objects.end()) {
            // Only the owning pointer moves between the lists; the object keeps its address, so
            // raw pointers to it stay valid. The emptied slot is then erased.
            to._objects.push_back(std::move(*it));
            from._objects.erase(it);
        }
        member->_scene = &to;
    }
    // Objects built for a scene that was not live wake once they reach a live one.
    if (to._live && _batchDepth == 0) {
        for (GameObject* member : subtree) {
            Awaken(*member);
        }
    }
}

void Engine::DestroyNow(GameObject& root) {
    std::vector<GameObject*> subtree;
    CollectSubtree(root, subtree);
    // Every OnDisable in the subtree runs before the first OnDestroy, so an OnDestroy handler
    // finds its children already disabled.
    for (GameObject* object : subtree) {
        object->_destroyPending = true;
        for (const auto& c : object->_components) {
            if (c->_enableCalled) {
                CallDisable(*c);
            }
        }
    }
    for (GameObject* object : subtree) {
        for (const auto& c : object->_components) {
            // A component that never woke gets no OnDestroy.
            if (c->_awoken && !c->_destroyed) {
                c->OnDestroy();
            }
            // Set before Reschedule, which reads it to empty the component's slot before the
            // memory goes. Routines are stopped last, so one started in OnDestroy runs to its
            // first wait and is then marked done.
            c->_destroyed = true;
            Reschedule(*c);
            StopRoutinesOf(*c);
        }
    }
    // The surviving parent must not keep a pointer to a child about to be freed. Links inside the
    // subtree can stay, as both ends go together.
    if (Transform* parent = root.transform().parent()) {
        parent->DetachChild(&root.transform());
        root.transform()._parent = nullptr;
    }
    // The objects stay in memory until the sweep, so that a teardown of many objects takes one pass over
    // each list rather than one per object.
    for (GameObject* object : subtree) {
        object->_tornDown = true;
        if (std::find(_sweepScenes.begin(), _sweepScenes.end(), object->_scene) == _sweepScenes.end()) {
            _sweepScenes.push_back(object->_scene);
        }
    }
}

void Engine::SweepDestroyed() {
    if (_sweepScenes.empty()) {
        return;
    }
    // A handler may have moved a torn-down object to another live scene.
    for (Scene* live : {_persistent.get(), _active.get()}) {
        if (live != nullptr && std::find(_sweepScenes.begin(), _sweepScenes.end(), live) == _sweepScenes.end()) {
            _sweepScenes.push_back(live);
        }
    }
    // The queue and the batch list hold raw pointers and read _tornDown through them, so both are
    // cleaned before the scenes free the objects below.
    for (GameObject*& queued : _destroyQueue) {
        if (queued != nullptr && queued->_tornDown) {
            queued = nullptr;
        }
    }
    std::erase_if(_batchCreated, [](const GameObject* object) { return object->_tornDown; });
    for (Scene* scene : _sweepScenes) {
        std::erase_if(scene->_objects, [](const auto& p) { return p->_tornDown; });
    }
    _sweepScenes.clear();
}

// Lifecycle -------------------------------------------------------------------------------------------

void Engine::OnCreated(GameObject& object) {
    // Outside a batch nothing is recorded, because OnComponentAdded wakes each component as it
    // arrives.
    if (_batchDepth > 0) {
        _batchCreated.push_back(&object);
    }
}

void Engine::OnComponentAdded(Component& component) {
    GameObject& object = component.gameObject();
    if (_batchDepth == 0 && object.scene().live() && object.activeInHierarchy()) {
        // Walks the whole object again, but components already awake are skipped, so in effect
        // just the new one wakes.
        Awaken(object);
    }
}

void Engine::Awaken(GameObject& object) {
    if (_batchDepth > 0 || !object._scene->_live || !object._activeInHierarchy || object._destroyPending) {
        return;
    }
    // By index: Awake may add components.
    for (size_t i = 0; i < object._components.size(); ++i) {
        Component& c = *object._components[i];
        if (c._awoken) {
            continue;
        }
        // Marked before the call: an Awake that adds a component re-enters this function for the
        // same object and must not wake this one twice.
        c._awoken = true;
        // Orders only grow, so a newly woken component goes to the end of _schedule.
        c._wokeOrder = _nextWokeOrder++;
        Reschedule(c);
        c.Awake();
        // Awake may have destroyed or deactivated its own object. OnEnable is then left out, but
        // the loop goes on, so the remaining components still get their Awake.
        if (object._destroyPending || !object._activeInHierarchy) {
            continue;
        }
        if (c._enabled && !c._enableCalled) {
            CallEnable(c);
        }
    }
}

void Engine::CallEnable(Component& c) {
    // Set before the handler, so an OnEnable that disables its own component finds the flag true
    // and gets the matching OnDisable.
    c._enableCalled = true;
    c.OnEnable();
}

void Engine::CallDisable(Component& c) {
    c._enableCalled = false;
    c.OnDisable();
}

void Engine::RefreshHierarchy(GameObject& object, bool parentActive) {
    const bool now = parentActive && object._activeSelf;
    const bool was = object._activeInHierarchy;
    object._activeInHierarchy = now;
    if (now != was) {
        // Slots are updated before any handler runs, so the frame's list already agrees with the
        // new state.
        for (size_t i = 0; i < object._components.size(); ++i) {
            Reschedule(*object._components[i]);
        }
    }
    if (now && !was) {
        Awaken(object);
        // Awaken has enabled the components it woke; this loop reaches those that were awake from
        // an earlier activation. The _enableCalled test prevents a second OnEnable.
        for (size_t i = 0; i < object._components.size(); ++i) {
            Component& c = *object._components[i];
            if (c._awoken && c._enabled && !c._enableCalled && !c._destroyed) {
                CallEnable(c);
            }
        }
    } else if (!now && was) {
        for (size_t i = 0; i < object._components.size(); ++i) {
            Component& c = *object._components[i];
            if (c._enableCalled) {
                CallDisable(c);
            }
        }
    }
    // Copy: a handler may re-parent.
    const std::vector<Transform*> children = object.transform().children();
    for (Transform* child : children) {
        // Children are visited even if this object did not change. A child with _activeSelf true
        // under an inactive parent gets false && true, so it stays inactive until the parent turns
        // on.
        RefreshHierarchy(child->gameObject(), now);
    }
}

void Engine::OnActiveChanged(GameObject& object) {
    const Transform* parent = object.transform().parent();
    RefreshHierarchy(object, parent == nullptr || parent->gameObject()._activeInHierarchy);
}

void Engine::OnParentChanged(GameObject& object) {
    const Transform* parent = object.transform().parent();
    if (parent != nullptr && &parent->gameObject().scene() != &object.scene()) {
        // The scene changes before the refresh, because waking depends on whether the object's own
        // scene is live.
        MoveSubtree(object, parent->gameObject().scene());
    }
    RefreshHierarchy(object, parent == nullptr || parent->gameObject()._activeInHierarchy);
}

void Engine::OnEnabledChanged(Component& c) {
    Reschedule(c);
    // Before waking, or in an inactive object, only the flag changes; Awaken or RefreshHierarchy
    // reads it later.
    if (!c._awoken || c._destroyed || !c.gameObject()._activeInHierarchy) {
        return;
    }
    if (c._enabled && !c._enableCalled) {
        CallEnable(c);
    } else if (!c._enabled && c._enableCalled) {
        CallDisable(c);
    }
}

// The frame -------------------------------------------------------------------------------------------

void Engine::AddSystem(FramePhase phase, std::function<void()> system) {
    // The enum value indexes the four-entry _systems array, so a new phase needs a larger array.
    _systems[static_cast<int>(phase)].push_back(std::move(system));
}

void Engine::Frame(double realSeconds) {
    // The frame's time comes first, so that whatever the input starts is stamped with this frame's time.
    Time::BeginFrame(realSeconds);
    for (auto& system : _systems[static_cast<int>(FramePhase::Input)]) {
        system();
    }
    for (auto& system : _systems[static_cast<int>(FramePhase::Physics)]) {
        system();
    }
    // Starts come before updates, so a component started here gets its first Update in the same
    // frame.
    RunStarts();
    RunUpdates();
    for (auto& system : _systems[static_cast<int>(FramePhase::Tweens)]) {
        system();
    }
    RunRoutines();
    // Runs before rendering, so the render systems see the frame without its destroyed objects and
    // with any newly activated scene.
    EndOfFrame();
    for (auto& system : _systems[static_cast<int>(FramePhase::Render)]) {
        system();
    }
}

void Engine::Reschedule(Component& c) {
    // A component stays listed until it has started, even without an Update of its own; after
    // that, _noUpdate alone can take it out.
    const bool wanted = c._awoken && !c._destroyed && c._enabled && c._gameObject->_activeInHierarchy &&
                        (!c._started || !c._noUpdate);
    if (wanted == c._scheduled) {
        return;
    }
    c._scheduled = wanted;
    // Finds the first slot whose order is not below this one, which relies on the list being
    // sorted with one slot per order.
    const auto slot = std::lower_bound(_schedule.begin(), _schedule.end(), c._wokeOrder,
                                       [](const Scheduled& s, uint64_t order) { return s.order < order; });
    const bool hasSlot = slot != _schedule.end() && slot->order == c._wokeOrder;
    if (!wanted) {
        assert(hasSlot && slot->component == &c);
        // The slot is emptied, not erased, so the indexes of a running pass hold. Enabling the
        // component again in the same frame refills it.
        slot->component = nullptr;
        _scheduleHoles = true;
    } else if (hasSlot) {
        slot->component = &c;
    } else {
        // A component returning after its slot was removed regains its old place: with orders 3, 5
        // and 9 listed, order 7 goes between 5 and 9.
        _schedule.insert(slot, {c._wokeOrder, &c});
    }
    if (wanted && !c._started) {
        _startsPending = true;
    }
}

size_t Engine::NextScheduled(size_t index, uint64_t order) const {
    if (index < _schedule.size() && _schedule[index].order == order) {
        return index + 1;
    }
    // Components listed by the call sit before it now.
    return static_cast<size_t>(std::upper_bound(_schedule.begin(), _schedule.end(), order,
                                                [](uint64_t o, const Scheduled& s) { return o < s.order; }) -
                               _schedule.begin());
}

bool Engine::Runs(const Component& c) {
    return c._enabled && c._awoken && !c._destroyed && c._gameObject->_activeInHierarchy;
}

void Engine::RunStarts() {
    if (!_startsPending) {
        return;
    }
    // Components woken during this pass start in the next frame; they list themselves as pending again.
    _startsPending = false;
    // If the next order is 12, this pass covers 0 to 11, and a component woken by a Start gets 12
    // and is left out.
    const uint64_t limit = _nextWokeOrder;
    for (size_t i = 0; i < _schedule.size() && _schedule[i].order < limit;) {
        // Copied, because Start may insert into _schedule and move its elements.
        const Scheduled s = _schedule[i];
        Component* c = s.component;
        if (c != nullptr && !c->_started && Runs(*c)) {
            c->_started = true;
            c->Start();
        }
        i = NextScheduled(i, s.order);
    }
}

void Engine::RunUpdates() {
    const uint64_t limit = _nextWokeOrder;
    for (size_t i = 0; i < _schedule.size() && _schedule[i].order < limit;) {
        const Scheduled s = _schedule[i];
        Component* c = s.component;
        // The limit here is read after RunStarts, so components woken by a Start fall below it;
        // the _started test keeps them waiting.
        if (c != nullptr && c->_started && Runs(*c)) {
            c->Update();
            // The base Update sets this flag, so a component without an override is called once
            // and then leaves the list.
            if (c->_noUpdate) {
                Reschedule(*c);
            }
        }
        i = NextScheduled(i, s.order);
    }
}

void Engine::EndOfFrame() {
    // Destroying may queue more destroys (OnDestroy handlers); take them in order.
    for (size_t i = 0; i < _destroyQueue.size(); ++i) {
        GameObject* object = _destroyQueue[i];
        // An object queued with its parent went with it.
        if (object != nullptr && !object->_tornDown) {
            _destroyQueue[i] = nullptr;
            DestroyNow(*object);
        }
    }
    _destroyQueue.clear();
    SweepDestroyed();
    if (_scheduleHoles) {
        std::erase_if(_schedule, [](const Scheduled& s) { return s.component == nullptr; });
        _scheduleHoles = false;
    }
    // Scene loads: build in the first end of frame the assets are there for, activate once allowed.
    for (size_t i = 0; i < _pending.size(); ++i) {
        PendingLoad& load = _pending[i];
        // A load already staged skips the asset check and only waits for permission to activate.
        if (load.staged == nullptr && !LateAssets::ready()) {
            continue;
        }
        if (load.staged == nullptr) {
            load.staged = Build(load.name);
            load.operation->progress = 0.9f;
        }
        if (load.operation->allowSceneActivation) {
            // Scene and operation are taken out first, because the erase ends the life of load and
            // an Awake may queue further loads. Those go to the end of _pending and are reached by
            // this same loop.
            std::unique_ptr<Scene> scene = std::move(load.staged);
            std::shared_ptr<AsyncOperation> operation = load.operation;
            _pending.erase(_pending.begin() + static_cast<std::ptrdiff_t>(i));
            // Stays on the element that moved into this place. At index 0 the unsigned value wraps
            // round and ++i brings it back to 0.
            --i;
            Activate(std::move(scene));
            operation->progress = 1.0f;
            // Set after Activate, so whoever sees isDone knows that the scene's wake pass has run.
            operation->isDone = true;
        }
    }
    // Unloading the old scene may have emptied more slots since the first cleanup.
    if (_scheduleHoles) {
        std::erase_if(_schedule, [](const Scheduled& s) { return s.component == nullptr; });
        _scheduleHoles = false;
    }
}

// Routines --------------------------------------------------------------------------------------------

RoutineHandle Engine::StartRoutine(Component& owner, Routine routine) {
    // Release hands the coroutine frame to the engine, which must destroy it on every path from
    // here. Handle 0 means no routine, as ids begin at 1.
    Routine::Handle h = routine.Release();
    if (!h) {
        return 0;
    }
    if (owner._destroyed) {
        h.destroy();
        return 0;
    }
    const RoutineHandle id = ++_nextRoutine;
    _routines.push_back({id, &owner, h, Time::frameCount(), false});
    // Run to the first wait at once; the entry may move while it runs, so find it again afterwards.
    h.resume();
    for (RoutineEntry& entry : _routines) {
        if (entry.id == id) {
            // RunRoutines skips entries stamped with the current frame, so a routine started
            // during frame 10 resumes in frame 11 at the earliest.
            entry.waitingSince = Time::frameCount();
            if (entry.h && entry.h.done()) {
                entry.h.destroy();
                entry.h = {};
                entry.done = true;
            }
            break;
        }
    }
    return id;
}

void Engine::StopRoutine(RoutineHandle handle) {
    for (RoutineEntry& entry : _routines) {
        if (entry.id == handle && !entry.done) {
            entry.done = true;
            // A routine cannot destroy itself while it runs; RunRoutines frees it.
        }
    }
}

void Engine::StopRoutinesOf(const Component& owner) {
    for (RoutineEntry& entry : _routines) {
        if (entry.owner == &owner) {
            entry.done = true;
        }
    }
}

bool Engine::RoutineRunning(RoutineHandle handle) const {
    for (const RoutineEntry& entry : _routines) {
        if (entry.id == handle) {
            return !entry.done;
        }
    }
    // Finished entries are erased, so an unknown id, 0 included, counts as not running.
    return false;
}

void Engine::ResumeRoutine(RoutineEntry& entry) {
    const RoutineHandle id = entry.id;
    // Id and handle are copied before resuming, since the entry reference may dangle once
    // _routines grows.
    Routine::Handle h = entry.h;
    h.resume();
    // Resuming may start routines and move the entries.
    for (RoutineEntry& e : _routines) {
        if (e.id == id) {
            e.waitingSince = Time::frameCount();
            if (h.done()) {
                e.done = true;
            }
            break;
        }
    }
}

void Engine::RunRoutines() {
    const long frame = Time::frameCount();
    // Routines started during the pass are appended beyond this count. Nothing is erased until the
    // pass ends, so the indexes stay valid.
    const size_t count = _routines.size();
    for (size_t i = 0; i < count; ++i) {
        if (_routines[i].done || !_routines[i].h || _routines[i].waitingSince >= frame) {
            continue;
        }
        auto& promise = _routines[i].h.promise();
        bool ready = false;
        switch (promise.wait) {
        case RoutineWait::Frame: ready = true; break;
        case RoutineWait::ScaledSeconds:
            // A wait of 0.05 s with frames of 0.02 s leaves 0.03, 0.01 and then -0.01, so it ends
            // on the third frame; the excess is not carried over.
            promise.remaining -= Time::deltaTime();
            ready = promise.remaining <= 0.0;
            break;
        case RoutineWait::RealSeconds:
            promise.remaining -= Time::unscaledDeltaTime();
            ready = promise.remaining <= 0.0;
            break;
        // If the awaited routine sits earlier in the list and finishes in this pass, the waiting
        // one resumes in the same frame; if it sits later, one frame after.
        case RoutineWait::Routine: ready = !RoutineRunning(promise.other); break;
        }
        if (ready) {
            ResumeRoutine(_routines[i]);
        }
    }
    // Frames are freed after the loop, when none of the routines resumed by it is still executing.
    for (RoutineEntry& entry : _routines) {
        if (entry.done && entry.h) {
            entry.h.destroy();
            entry.h = {};
        }
    }
    std::erase_if(_routines, [](const RoutineEntry& e) { return e.done; });
}

} // namespace bl
