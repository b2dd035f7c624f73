#pragma once
// The one instance of a local service that the game uses, installed by the code that wires the game
// together. Without one, Default() is a service kept in memory only. An installed service that is
// destroyed uninstalls itself. Main thread only.

namespace bl::services {

template <typename T>
class ServiceDefault {
public:
    static T& Default() {
        static T memoryOnly;
        return s_installed != nullptr ? *s_installed : memoryOnly;
    }
    /// Installs `service`; nullptr goes back to the memory-only one.
    static void SetDefault(T* service) { s_installed = service; }

protected:
    ServiceDefault() = default;
    ~ServiceDefault() {
        if (s_installed == static_cast<T*>(this)) {
            s_installed = nullptr;
        }
    }

private:
    static inline T* s_installed = nullptr;
};

} // namespace bl::services
