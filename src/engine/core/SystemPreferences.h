#pragma once
// What the system tells us of the player's own settings, for the defaults of the game's switches. The
// platform's main sets these before the first scene loads; without it every value stays at its default.
// The browser build's main, for example:
//
//     const int reduce = EM_ASM_INT({ return matchMedia('(prefers-reduced-motion: reduce)').matches ? 1 : 0; });
//     bl::SystemPreferences::SetPrefersReducedMotion(reduce != 0);
//
// Main thread only.

namespace bl {

class SystemPreferences {
public:
    /// True when the system asks apps to keep motion on screen down (the browser's prefers-reduced-motion);
    /// false unless the platform said so.
    static bool prefersReducedMotion() { return s_prefersReducedMotion; }
    static void SetPrefersReducedMotion(bool prefers) { s_prefersReducedMotion = prefers; }

private:
    static inline bool s_prefersReducedMotion = false;
};

} // namespace bl
