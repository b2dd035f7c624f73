#pragma once
// The SDL2 backend of the application: the window (landscape either way round, high-DPI drawable), its
// GLES 3.0 context, this frame's keyboard, mouse, touch and gamepad input, the app lifecycle, the screen
// and display sizes, and the frame-rate limiter. It is the ApplicationBackend while it lives.
//
// The render resolution (Screen::width × height) is separate from the window: the renderer draws into a
// target of that size and scales it into the drawable. With `offscreen` the window lives on SDL's offscreen
// video driver over EGL, so that a machine with no display can still render. Main thread only.
//
// The layout follows the window: a change of its size (resized, maximised, full screen, turned; in the
// browser the page's canvas) becomes the display's new size, which the render resolution's owner follows
// (Screen::SetDisplayObserver), so the screens are laid out for it in the frame that takes the change.
// Every press is mapped, and routed, with the layout it was aimed at: the events of a frame are taken in
// order; at a change of size, presses already taken keep this frame on the old layout and the change waits
// for the next frame; presses that came after a change wait for the frame after the one that laid out
// for it (whose components finish the layout). Other events are not held back.

#include "engine/core/Application.h"
#include "engine/platform/FrameLimiter.h"
#include "engine/platform/InputMapping.h"

#include <functional>
#include <glm/glm.hpp>
#include <memory>
#include <cstdint>
#include <string>
#include <vector>

struct SDL_Window;
union SDL_Event;
typedef void* SDL_GLContext;
typedef struct _SDL_GameController SDL_GameController;

namespace bl::platform {

class SdlHaptics;

struct WindowOptions {
    std::string title = "Bottleline";
    /// A window of width × height instead of the borderless full-screen one.
    bool windowed = false;
    int width = 1280;
    int height = 720;
    /// On SDL's offscreen video driver, for shots and benchmarks: no gamepads and no haptics backend.
    bool offscreen = false;
    /// Pixels by which the canvases stand back from the screen's left, bottom, right and top edges; see
    /// safeArea().
    glm::vec4 safeArea{0.0f};
    /// The window's icon: iconSize × iconSize RGBA8 pixels, bottom row first; none when empty.
    std::vector<uint8_t> icon;
    int iconSize = 0;
};

class SdlPlatform final : public ApplicationBackend {
public:
    SdlPlatform();
    ~SdlPlatform() override;
    SdlPlatform(const SdlPlatform&) = delete;
    SdlPlatform& operator=(const SdlPlatform&) = delete;

    /// Opens the window and its context and becomes the application backend. False, with error() set,
    /// when SDL, the window or a GLES 3 context cannot be had.
    bool Open(const WindowOptions& options);
    const std::string& error() const { return _error; }

    /// Begins this frame's input (Input::BeginFrame) and takes every pending event. False once the
    /// application should end (the window closed, or Application::Quit).
    bool PumpEvents();
    /// Shows the frame drawn into the default framebuffer.
    void Present();
    /// Sleeps to hold the target frame rate; returns the real time of the frame that begins.
    double EndFrame() { return _limiter.EndFrame(); }

    glm::ivec2 drawableSize() const;
    /// The insets (left, bottom, right, top, in pixels) by which the root canvases stand back from the
    /// screen's edges for a display with a notch or rounded corners: WindowOptions::safeArea. SDL 2
    /// reports no such thing (SDL_GetDisplayUsableBounds leaves out task bars, not notches), so they are
    /// 0 unless given.
    /// In the browser the page's safe-area insets (CSS pixels, left, bottom, right, top) are added, in
    /// screen pixels.
    glm::vec4 safeArea() const;
    /// Insets in window units (the browser's CSS pixels) that the system keeps clear, added to
    /// WindowOptions::safeArea; like a change of size, they take effect at a frame boundary where no tap
    /// taken under the previous layout is still to be routed.
    void SetWindowInsets(glm::vec4 insets);
    /// The haptics backend installed while a window plays, or nullptr offscreen.
    SdlHaptics* haptics() const { return _haptics.get(); }
    bool quitRequested() const { return _quit; }

    /// Whether the window fills the screen. F11 and Alt+Enter switch it; onFullScreenChanged is told.
    bool fullScreen() const { return !_options.windowed; }
    /// The window's size (screen coordinates) when it was last neither full screen nor maximised.
    glm::ivec2 windowedSize() const { return _windowedSize; }
    std::function<void(bool fullScreen)> onFullScreenChanged;
    /// While true, a key or a gamepad button hides the mouse cursor until the mouse moves (set while a
    /// level is being played); false shows it.
    void SetKeysHideCursor(bool hide);

    /// Called with true when the app goes to the background (or the window is minimised), with false
    /// when it comes back.
    std::function<void(bool background)> onBackground;
    /// The browser's page was hidden (another tab, the phone locked, the page closing) or shown again.
    /// Hidden is the background, as for an app.
    void SetPageHidden(bool hidden);
    /// The game is covered and cannot be played (the browser's "turn your device" screen over a page
    /// held upright): the background as well, until uncovered.
    void SetCovered(bool covered);
    /// Called when the GL context was lost (its names are gone) and when a new one is current.
    std::function<void()> onContextLost;
    std::function<void()> onContextRestored;
    /// The browser's page lost its WebGL context (true), or has it back, the same context restored in
    /// place (false): tells onContextLost or onContextRestored. Nothing is drawn while it is lost.
    void SetContextLost(bool lost);
    bool contextLost() const { return _contextLost; }

    // ApplicationBackend.
    void SetResolution(int width, int height, bool fullScreen) override;
    void SetTargetFrameRate(int fps) override;
    void Quit() override;
    void OpenURL(std::string_view url) override;

private:
    void Handle(const SDL_Event& event);
    // The window's size, its drawable or its display changed: the layout follows.
    static bool IsSizeChange(const SDL_Event& event);
    static bool IsPointerEvent(const SDL_Event& event);
    void ApplyWindowSize();
    void PushPointer(int64_t id, PointerPhase phase, glm::vec2 windowPoint);
    void RefreshDisplay();
    void CheckContext();
    // The app is in the background while the system says so, the page is hidden or the game is covered.
    void SetSystemBackground(bool background);
    void UpdateBackground();
    void SetFullScreen(bool fullScreen);
    void ApplyCursor();

    WindowOptions _options;
    std::string _error;
    bool _sdlReady = false;
    SDL_Window* _window = nullptr;
    SDL_GLContext _context = nullptr;
    std::vector<SDL_GameController*> _controllers;
    std::unique_ptr<SdlHaptics> _haptics;
    PointerIds _fingers;
    FrameLimiter _limiter;
    bool _quit = false;
    bool _background = false;
    bool _systemBackground = false;
    bool _pageHidden = false;
    bool _covered = false;
    bool _contextLost = false;
    glm::ivec2 _windowedSize{0};
    // The window and drawable sizes the layout in force was made for; presses are mapped with them.
    glm::ivec2 _layoutWindowSize{0};
    glm::ivec2 _layoutDrawableSize{0};
    // This frame's events included a press mapped with the layout in force.
    bool _pointersThisFrame = false;
    bool _sizeChangePending = false;
    // Presses that came after a change of layout in the frame that made it, for the next frame.
    std::vector<SDL_Event> _heldBack;
    std::vector<SDL_Event> _taking;
    glm::vec4 _windowInsets{0.0f};
    glm::vec4 _pendingWindowInsets{0.0f};
    CursorVisibility _cursor;
    bool _cursorShown = true;
};

} // namespace bl::platform
