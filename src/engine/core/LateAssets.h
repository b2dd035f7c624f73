#pragma once
// Assets that are there only after the game has started: the browser build draws its first frame with
// the fonts and configuration only, fetches the clips behind it (web/page.js) and paints the sprites
// while they come. Until every set of them is there, asynchronous scene loads wait to build their scene
// and the start scene waits to decode the clips. Each set is announced before the first scene loads
// (ExpectLater) and said to be there once (Arrive); with none announced, as on the desktop and in every
// headless run, everything is there from the start. Main thread only.

namespace bl {

class LateAssets {
public:
    /// True once every set announced is there (at once if none was).
    static bool arrived() { return s_expected == s_arrived; }
    /// One more set of assets that comes after the start.
    static void ExpectLater() { ++s_expected; }
    /// One of the announced sets is there; a set said to be there twice counts once.
    static void Arrive() {
        if (s_arrived < s_expected) {
            ++s_arrived;
        }
    }

private:
    static inline int s_expected = 0;
    static inline int s_arrived = 0;
};

} // namespace bl
