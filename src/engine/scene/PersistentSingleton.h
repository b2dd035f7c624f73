#pragma once
// Persistent singletons: component types with exactly one live instance, kept under the root that
// survives scene loads. T derives from PersistentSingleton<T> and begins its Awake with
//
//     if (!RegisterInstance()) return;   // a duplicate: already warned and destroying itself
//
// T::Instance() returns the registered instance, else an active instance found in a loaded scene, else
// a new one created from T's template (SingletonTemplates::Set), which configures its fields before its
// Awake runs. During shutdown access is refused with a log line and nullptr. Main thread only.

#include "engine/core/Log.h"
#include "engine/scene/Engine.h"

#include <cxxabi.h>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>

namespace bl {

namespace singleton_detail {
inline std::string Demangle(const char* mangled) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    std::string result = status == 0 && name ? name.get() : mangled;
    const size_t colon = result.rfind("::");
    return colon == std::string::npos ? result : result.substr(colon + 2);
}
} // namespace singleton_detail

/// How each singleton type is configured when it is created: its template.
template <typename T>
class SingletonTemplate {
public:
    using Configure = std::function<void(GameObject&, T&)>;
    static void Set(Configure configure) { Storage() = std::move(configure); }
    static const Configure& Get() { return Storage(); }

private:
    static Configure& Storage() {
        static Configure configure;
        return configure;
    }
};

template <typename T>
class PersistentSingleton : public Component {
public:
    static T* Instance() {
        if (Engine::ShuttingDown() || !Engine::HasCurrent()) {
            Log::Error(TypeName() + ": instance requested while the application is shutting down; refused");
            return nullptr;
        }
        if (s_instance != nullptr) {
            return s_instance;
        }
        Engine& engine = Engine::Current();
        if (T* existing = engine.FindObjectOfType<T>()) {
            s_instance = existing;
            return s_instance;
        }
        engine.BeginBatch();
        GameObject& object = engine.persistentScene().CreateObject(TypeName());
        T& created = object.AddComponent<T>();
        if (const auto& configure = SingletonTemplate<T>::Get()) {
            configure(object, created);
        }
        // Awake runs here and registers the new instance.
        engine.EndBatch();
        if (s_instance == nullptr) {
            s_instance = &created;
        }
        return s_instance;
    }

    static bool HasInstance() { return s_instance != nullptr; }

    static std::string TypeName() { return singleton_detail::Demangle(typeid(T).name()); }

protected:
    /// The registration step of Awake. Returns false for a duplicate, which warns and destroys itself.
    bool RegisterInstance() {
        T* self = static_cast<T*>(this);
        if (s_instance != nullptr && s_instance != self) {
            Log::Warning(TypeName() + ": a second instance was created; it destroys itself and the first stays");
            Engine::Current().Destroy(gameObject());
            return false;
        }
        s_instance = self;
        // Survive scene loads, wherever the instance was made.
        if (gameObject().transform().parent() == nullptr) {
            Engine::Current().DontDestroyOnLoad(gameObject());
        }
        return true;
    }

    void OnDestroy() override {
        if (s_instance == static_cast<T*>(this)) {
            s_instance = nullptr;
        }
    }

private:
    static inline T* s_instance = nullptr;
};

} // namespace bl
