#pragma once
// What the system tells us of the player's own settings, for the defaults of the game's switches. The
// platform's main sets these before the first scene loads (the browser build's from the page's
// prefers-reduced-motion, app/web/WebMain.cpp); without it every value stays at its default.
// Main thread only.

#include <string>
#include <vector>

namespace bl {

class SystemPreferences {
public:
    /// True when the system asks apps to keep motion on screen down (the browser's prefers-reduced-motion);
    /// false unless the platform said so.
    static bool prefersReducedMotion() { return s_prefersReducedMotion; }
    static void SetPrefersReducedMotion(bool prefers) { s_prefersReducedMotion = prefers; }

    /// The system's preferred languages, best first, as it names them ("de-DE", "pt_BR", "zh-Hans-CN");
    /// empty unless the platform said.
    static const std::vector<std::string>& preferredLanguages() { return s_preferredLanguages; }
    static void SetPreferredLanguages(std::vector<std::string> languages) {
        s_preferredLanguages = std::move(languages);
    }

private:
    static inline bool s_prefersReducedMotion = false;
    static inline std::vector<std::string> s_preferredLanguages;
};

} // namespace bl
