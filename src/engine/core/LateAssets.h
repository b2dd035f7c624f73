#pragma once
// Assets that are there only after the game has started: the browser build draws its first frame with
// the fonts and configuration only, fetches the clips behind it (web/page.js) and paints the sprites
// meanwhile. Until the page's files are in the asset folder (arrived), the start scene waits to decode
// the clips; until the sprites and clips are loaded as well (ready, said by the start scene), asynchronous
// scene loads wait to build their scene, so that no build does that work in one frame. The platform's main
// says they come later before the first scene loads; without that, as on the desktop and in every headless
// run, they are there and ready from the start. Main thread only.

namespace bl {

class LateAssets {
public:
    /// True once the page's files are in the asset folder (at once unless ExpectLater was called).
    static bool arrived() { return !s_expected || s_arrived; }
    /// True once the start scene has them loaded, sprites and clips (at once unless ExpectLater was called).
    static bool ready() { return !s_expected || s_ready; }
    static void ExpectLater() { s_expected = true; }
    static void Arrive() { s_arrived = true; }
    static void Ready() { s_ready = true; }

private:
    static inline bool s_expected = false;
    static inline bool s_arrived = false;
    static inline bool s_ready = false;
};

} // namespace bl
