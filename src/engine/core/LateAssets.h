#pragma once
// Assets that arrive after the game has started: the browser build draws its first frame with the fonts
// and configuration only, and fetches the clips and sprites behind it (web/page.js). Until they are in
// the asset folder, asynchronous scene loads wait to build their scene and the start scene waits to
// decode the clips. The platform's main says they come later before the first scene loads, and its page
// says when they are there; without that, as on the desktop and in every headless run, they are there
// from the start. Main thread only.

namespace bl {

class LateAssets {
public:
    /// True once the assets are in the asset folder (at once unless ExpectLater was called).
    static bool arrived() { return !s_expected || s_arrived; }
    static void ExpectLater() { s_expected = true; }
    static void Arrive() { s_arrived = true; }

private:
    static inline bool s_expected = false;
    static inline bool s_arrived = false;
};

} // namespace bl
