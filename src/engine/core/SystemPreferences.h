#pragma once
// What the system tells us of the player's own settings, for the defaults of the game's switches. The
// platform's main sets these before the first scene loads (the browser build's from the page's
// prefers-reduced-motion, app/web/WebMain.cpp); without it every value stays at its default.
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
