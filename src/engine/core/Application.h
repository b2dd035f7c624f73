#pragma once
// What the game asks of the device: the screen's size and resolution, the display's native mode, the
// target frame rate, quitting and opening a link. The platform installs a backend; without one (headless
// runs) the values are kept and reported, nothing else happens. Main thread only.

#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace bl {

struct Resolution {
    int width = 0;
    int height = 0;
    /// Frames per second of the display mode; 0 when the platform cannot tell.
    int refreshRate = 60;
};

class ApplicationBackend {
public:
    virtual ~ApplicationBackend() = default;
    /// Renders at width × height in a borderless full-screen window.
    virtual void SetResolution(int width, int height, bool fullScreen) = 0;
    virtual void SetTargetFrameRate(int fps) = 0;
    virtual void Quit() = 0;
    virtual void OpenURL(std::string_view url) = 0;
};

class Screen {
public:
    /// Current render size in pixels.
    static int width() { return s_width; }
    static int height() { return s_height; }
    /// The display's native mode.
    static Resolution currentResolution() { return s_display; }

    static void SetResolution(int width, int height, bool fullScreen);

    // Platform side.
    static void SetSize(int width, int height);
    /// The display's mode; in a window (and in the browser) the window's drawable, so it changes whenever
    /// the window is resized, turned or goes full screen. A change calls the display observer.
    static void SetDisplay(Resolution display);
    /// Called after each change of the display's size, on the main thread (the render resolution's owner
    /// follows it); one observer, nullptr for none.
    static void SetDisplayObserver(std::function<void()> observer) {
        s_displayObserver = std::move(observer);
    }

private:
    static inline std::function<void()> s_displayObserver;
    static inline int s_width = 1920;
    static inline int s_height = 1080;
    static inline Resolution s_display{1920, 1080};
};

class Application {
public:
    static int targetFrameRate() { return s_targetFrameRate; }
    static void SetTargetFrameRate(int fps);
    static void Quit();
    static void OpenURL(std::string_view url);
    static bool quitRequested() { return s_quitRequested; }

    static void SetBackend(ApplicationBackend* backend) { s_backend = backend; }
    static ApplicationBackend* backend() { return s_backend; }
    static void Reset();

private:
    static inline int s_targetFrameRate = -1;
    static inline bool s_quitRequested = false;
    static inline ApplicationBackend* s_backend = nullptr;
};

} // namespace bl
