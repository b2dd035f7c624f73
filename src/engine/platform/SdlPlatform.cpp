#include "engine/platform/SdlPlatform.h"

#include "engine/core/Log.h"
#include "engine/platform/SdlHaptics.h"

#include <SDL2/SDL.h>
#include <algorithm>

namespace bl::platform {
namespace {

// In the browser the window is the page's canvas: the page is the game's screen, and full screen is the
// page's to ask for.
constexpr bool InBrowserWindow() {
#ifdef __EMSCRIPTEN__
    return true;
#else
    return false;
#endif
}

} // namespace

SdlPlatform::SdlPlatform() : _limiter(MakeSdlFrameLimiter()) {}

SdlPlatform::~SdlPlatform() {
    if (Application::backend() == this) {
        Application::SetBackend(nullptr);
    }
    _haptics.reset();
    for (SDL_GameController* controller : _controllers) {
        SDL_GameControllerClose(controller);
    }
    if (_context != nullptr) {
        SDL_GL_DeleteContext(_context);
    }
    if (_window != nullptr) {
        SDL_DestroyWindow(_window);
    }
    if (_sdlReady) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS);
    }
}

bool SdlPlatform::Open(const WindowOptions& options) {
    _options = options;
    if (options.offscreen) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    }
    SDL_SetHint(SDL_HINT_ORIENTATIONS, "LandscapeLeft LandscapeRight");
    // Touches are pointers of their own; no mouse events made from them, and no touches from the mouse.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
    const Uint32 systems = SDL_INIT_VIDEO | SDL_INIT_EVENTS | (options.offscreen ? 0u : SDL_INIT_GAMECONTROLLER);
    if (SDL_InitSubSystem(systems) != 0) {
        _error = std::string("SDL does not start: ") + SDL_GetError();
        return false;
    }
    _sdlReady = true;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);

    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    int width = std::max(options.width, 1);
    int height = std::max(options.height, 1);
#ifdef __EMSCRIPTEN__
    // The page sizes the canvas (the whole window) and asks for full screen itself on the first tap;
    // a resizable window follows the canvas's size and the device pixel ratio.
    flags |= SDL_WINDOW_RESIZABLE;
#else
    if (options.windowed || options.offscreen) {
        flags |= SDL_WINDOW_RESIZABLE;
    } else {
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    }
#endif
    _window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (_window == nullptr) {
        _error = std::string("no window: ") + SDL_GetError();
        return false;
    }
    _windowedSize = {width, height};
    const size_t iconBytes = static_cast<size_t>(options.iconSize) * static_cast<size_t>(options.iconSize) * 4;
    if (options.iconSize > 0 && options.icon.size() == iconBytes) {
        // SDL wants the top row first.
        const size_t row = static_cast<size_t>(options.iconSize) * 4;
        std::vector<uint8_t> topDown(options.icon.size());
        for (int y = 0; y < options.iconSize; ++y) {
            std::copy_n(options.icon.data() + static_cast<size_t>(options.iconSize - 1 - y) * row, row,
                        topDown.data() + static_cast<size_t>(y) * row);
        }
        if (SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(topDown.data(), options.iconSize,
                                                                   options.iconSize, 32, static_cast<int>(row),
                                                                   SDL_PIXELFORMAT_RGBA32)) {
            SDL_SetWindowIcon(_window, icon);
            SDL_FreeSurface(icon);
        }
    }
    _context = SDL_GL_CreateContext(_window);
    if (_context == nullptr) {
        _error = std::string("no OpenGL ES 3.0 context: ") + SDL_GetError();
        return false;
    }
    // Vsync where there is one; the limiter holds the rate where there is not.
    // (In the browser the page's animation frames pace the loop.)
    if (!options.offscreen && !InBrowserWindow() && SDL_GL_SetSwapInterval(1) != 0) {
        SDL_GL_SetSwapInterval(0);
    }
    RefreshDisplay();
    SDL_GetWindowSize(_window, &_layoutWindowSize.x, &_layoutWindowSize.y);
    _layoutDrawableSize = drawableSize();
    // A window that opens minimised reports no pixels; the game lays itself out for at least one.
    const glm::ivec2 drawable = glm::max(drawableSize(), glm::ivec2(1));
    Screen::SetSize(drawable.x, drawable.y);
    Application::SetBackend(this);
    // (The browser's vibration is the page's; see BrowserPage.)
    if (!options.offscreen && !InBrowserWindow()) {
        _haptics = std::make_unique<SdlHaptics>();
        _haptics->Refresh(_controllers);
        Haptics::SetBackend(_haptics.get());
    }
    return true;
}

glm::ivec2 SdlPlatform::drawableSize() const {
    int w = 0, h = 0;
    if (_window != nullptr) {
        SDL_GL_GetDrawableSize(_window, &w, &h);
    }
    return {w, h};
}

void SdlPlatform::RefreshDisplay() {
    const int display = std::max(SDL_GetWindowDisplayIndex(_window), 0);
    SDL_DisplayMode mode{};
    if (SDL_GetCurrentDisplayMode(display, &mode) == 0) {
        // In a window, the window is the game's screen: render resolutions larger than it would only be
        // drawn to be scaled down.
        if (InBrowserWindow() || (_options.windowed && !_options.offscreen)) {
            const glm::ivec2 drawable = drawableSize();
            if (drawable.x <= 0 || drawable.y <= 0) {
                // Minimised: nothing is shown, and the layout stays for when it comes back.
                return;
            }
            mode.w = drawable.x;
            mode.h = drawable.y;
        }
        Screen::SetDisplay({mode.w, mode.h, mode.refresh_rate});
    }
}

bool SdlPlatform::IsSizeChange(const SDL_Event& event) {
    return event.type == SDL_WINDOWEVENT && (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                                             event.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED);
}

void SdlPlatform::ApplyWindowSize() {
    // Resizing by dragging an edge sends a run of changes: the latest size speaks for all of them.
    SDL_Event next;
    while (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 &&
           (IsSizeChange(next) ||
            (next.type == SDL_WINDOWEVENT && next.window.event == SDL_WINDOWEVENT_RESIZED))) {
        SDL_PollEvent(&next);
    }
    int w = 0, h = 0;
    SDL_GetWindowSize(_window, &w, &h);
    if (!InBrowserWindow() &&
        (SDL_GetWindowFlags(_window) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED)) == 0 && w > 0 &&
        h > 0) {
        _windowedSize = {w, h};
    }
    const glm::ivec2 drawable = drawableSize();
    if (w > 0 && h > 0 && drawable.x > 0 && drawable.y > 0) {
        _layoutWindowSize = {w, h};
        _layoutDrawableSize = drawable;
    }
    // The display observer lays the screens out for the new size now, before this frame's input.
    RefreshDisplay();
}

bool SdlPlatform::IsPointerEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEMOTION:
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP:
        return true;
    default:
        return false;
    }
}

bool SdlPlatform::PumpEvents() {
    Input::BeginFrame();
    const bool pressesLeft = _pointersThisFrame;
    _pointersThisFrame = false;
    // A change held back behind last frame's presses comes first.
    bool laidOut = false;
    if (_sizeChangePending) {
        _sizeChangePending = false;
        ApplyWindowSize();
        laidOut = true;
    }
    if (!pressesLeft || laidOut) {
        _windowInsets = _pendingWindowInsets;
    }
    // Once this frame has a new layout, presses made on it wait for the frame that has laid out
    // everything for it (some of the screens fit themselves in their components' update); other events
    // are taken as they come.
    std::swap(_heldBack, _taking);
    for (const SDL_Event& held : _taking) {
        if (laidOut) {
            _heldBack.push_back(held);
        } else {
            Handle(held);
        }
    }
    _taking.clear();
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        if (IsSizeChange(event)) {
            if (_pointersThisFrame) {
                // Presses taken already were aimed at the layout in force: this frame keeps it.
                _sizeChangePending = true;
                break;
            }
            ApplyWindowSize();
            _windowInsets = _pendingWindowInsets;
            laidOut = true;
        } else if (laidOut && IsPointerEvent(event)) {
            _heldBack.push_back(event);
        } else {
            Handle(event);
        }
    }
    return !_quit && !Application::quitRequested();
}

glm::vec4 SdlPlatform::safeArea() const {
    if (_layoutWindowSize.x <= 0 || _layoutWindowSize.y <= 0) {
        return _options.safeArea;
    }
    const float perX = static_cast<float>(Screen::width()) / static_cast<float>(_layoutWindowSize.x);
    const float perY = static_cast<float>(Screen::height()) / static_cast<float>(_layoutWindowSize.y);
    return _options.safeArea + _windowInsets * glm::vec4(perX, perY, perX, perY);
}

void SdlPlatform::SetWindowInsets(glm::vec4 insets) {
    _pendingWindowInsets = glm::max(insets, glm::vec4(0.0f));
}

void SdlPlatform::Present() { SDL_GL_SwapWindow(_window); }

void SdlPlatform::PushPointer(int64_t id, PointerPhase phase, glm::vec2 windowPoint) {
    // The picture the press was aimed at: the layout in force, not a size the window has taken since.
    const glm::vec2 p =
        WindowPointToScreen(windowPoint, _layoutWindowSize, _layoutDrawableSize, {Screen::width(), Screen::height()});
    Input::PushPointer({id, phase, p.x, p.y});
    _pointersThisFrame = true;
}

void SdlPlatform::Handle(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT: _quit = true; break;
    case SDL_KEYDOWN:
        // F11 and Alt+Enter switch between full screen and a window, as desktop games do.
        if (event.key.keysym.sym == SDLK_F11 ||
            ((event.key.keysym.sym == SDLK_RETURN || event.key.keysym.sym == SDLK_KP_ENTER) &&
             (event.key.keysym.mod & KMOD_ALT) != 0)) {
            if (event.key.repeat == 0) {
                SetFullScreen(_options.windowed);
            }
            break;
        }
        _cursor.OnKeyOrButton();
        ApplyCursor();
        // Every key, so that the player can bind any; the engine's named keys follow from it.
        if (event.key.repeat == 0) {
            Input::PressKey(Key::Keyboard(event.key.keysym.sym));
        }
        break;
    case SDL_KEYUP: Input::ReleaseKey(Key::Keyboard(event.key.keysym.sym)); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (event.button.which != SDL_TOUCH_MOUSEID && event.button.button == SDL_BUTTON_LEFT) {
            PushPointer(0, event.type == SDL_MOUSEBUTTONDOWN ? PointerPhase::Down : PointerPhase::Up,
                        {static_cast<float>(event.button.x), static_cast<float>(event.button.y)});
        }
        break;
    case SDL_MOUSEMOTION:
        if (event.motion.which != SDL_TOUCH_MOUSEID) {
            _cursor.OnMouseMoved();
            ApplyCursor();
            PushPointer(0, PointerPhase::Move, {static_cast<float>(event.motion.x), static_cast<float>(event.motion.y)});
        }
        break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        // Finger positions are fractions of the window as it was when the finger touched it.
        const glm::vec2 point{event.tfinger.x * static_cast<float>(_layoutWindowSize.x),
                              event.tfinger.y * static_cast<float>(_layoutWindowSize.y)};
        const int64_t touch = event.tfinger.touchId;
        const int64_t finger = event.tfinger.fingerId;
        if (event.type == SDL_FINGERDOWN) {
            PushPointer(_fingers.Down(touch, finger), PointerPhase::Down, point);
        } else if (event.type == SDL_FINGERMOTION) {
            if (const int64_t id = _fingers.Find(touch, finger); id >= 0) {
                PushPointer(id, PointerPhase::Move, point);
            }
        } else if (const int64_t id = _fingers.Up(touch, finger); id >= 0) {
            PushPointer(id, PointerPhase::Up, point);
        }
        break;
    }
    case SDL_CONTROLLERDEVICEADDED:
        if (SDL_GameController* controller = SDL_GameControllerOpen(event.cdevice.which)) {
            _controllers.push_back(controller);
            if (_haptics) {
                _haptics->Refresh(_controllers);
            }
        }
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        std::erase_if(_controllers, [&](SDL_GameController* c) {
            if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c)) == event.cdevice.which) {
                SDL_GameControllerClose(c);
                return true;
            }
            return false;
        });
        if (_haptics) {
            _haptics->Refresh(_controllers);
        }
        break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        if (event.type == SDL_CONTROLLERBUTTONDOWN) {
            _cursor.OnKeyOrButton();
            ApplyCursor();
        }
        event.type == SDL_CONTROLLERBUTTONDOWN ? Input::PressKey(Key::Gamepad(event.cbutton.button))
                                               : Input::ReleaseKey(Key::Gamepad(event.cbutton.button));
        break;
    case SDL_APP_WILLENTERBACKGROUND: SetSystemBackground(true); break;
    case SDL_APP_DIDENTERFOREGROUND:
        CheckContext();
        SetSystemBackground(false);
        break;
    case SDL_WINDOWEVENT:
        // A minimised or hidden window is in the background as an app is on a phone.
        if (event.window.event == SDL_WINDOWEVENT_MINIMIZED || event.window.event == SDL_WINDOWEVENT_HIDDEN) {
            SetSystemBackground(true);
        } else if (event.window.event == SDL_WINDOWEVENT_RESTORED || event.window.event == SDL_WINDOWEVENT_SHOWN) {
            SetSystemBackground(false);
        } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            // Keys held while the window loses focus never report their release.
            Input::Reset();
            _fingers.Clear();
        }
        break;
    default: break;
    }
}

void SdlPlatform::SetSystemBackground(bool background) {
    _systemBackground = background;
    UpdateBackground();
}

void SdlPlatform::SetPageHidden(bool hidden) {
    _pageHidden = hidden;
    UpdateBackground();
}

void SdlPlatform::SetCovered(bool covered) {
    _covered = covered;
    UpdateBackground();
}

void SdlPlatform::UpdateBackground() {
    const bool background = _systemBackground || _pageHidden || _covered;
    if (background == _background) {
        return;
    }
    _background = background;
    if (onBackground) {
        onBackground(background);
    }
}

void SdlPlatform::CheckContext() {
    // Phones may take the context away while the app is in the background; make a new one.
    if (_context != nullptr && SDL_GL_MakeCurrent(_window, _context) == 0) {
        return;
    }
    Log::Warning("Platform: the GL context was lost; making a new one");
    if (onContextLost) {
        onContextLost();
    }
    if (_context != nullptr) {
        SDL_GL_DeleteContext(_context);
    }
    _context = SDL_GL_CreateContext(_window);
    if (_context == nullptr) {
        Log::Error(std::string("Platform: no new GL context: ") + SDL_GetError());
        _quit = true;
        return;
    }
    if (onContextRestored) {
        onContextRestored();
    }
}

void SdlPlatform::SetContextLost(bool lost) {
    if (lost == _contextLost) {
        return;
    }
    _contextLost = lost;
    if (lost) {
        Log::Warning("Platform: the page's WebGL context was lost; waiting for it to come back");
        if (onContextLost) {
            onContextLost();
        }
    } else {
        Log::Info("Platform: the page's WebGL context is back; rebuilding what the GPU held");
        if (onContextRestored) {
            onContextRestored();
        }
    }
}

void SdlPlatform::SetResolution(int width, int height, bool fullScreen) {
    Screen::SetSize(width, height);
    // A window (--windowed, or the player's choice) stays a window; the target of the new size is scaled
    // into it. (In the browser full screen is the page's to ask for.)
    if (_window != nullptr && !_options.windowed && !_options.offscreen && !fullScreen && !InBrowserWindow()) {
        SetFullScreen(false);
    }
}

void SdlPlatform::SetFullScreen(bool fullScreen) {
    if (_window == nullptr || fullScreen == !_options.windowed) {
        return;
    }
    if (SDL_SetWindowFullscreen(_window, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        Log::Warning(std::string("Platform: cannot switch full screen: ") + SDL_GetError());
        return;
    }
    _options.windowed = !fullScreen;
    if (!fullScreen) {
        SDL_SetWindowSize(_window, _windowedSize.x, _windowedSize.y);
    }
    // The next frame lays out for the new size (its own size events may follow later still).
    _sizeChangePending = true;
    if (onFullScreenChanged) {
        onFullScreenChanged(fullScreen);
    }
}

void SdlPlatform::SetKeysHideCursor(bool hide) {
    _cursor.SetKeysHide(hide);
    ApplyCursor();
}

void SdlPlatform::ApplyCursor() {
    if (_options.offscreen || _cursor.visible() == _cursorShown) {
        return;
    }
    _cursorShown = _cursor.visible();
    SDL_ShowCursor(_cursorShown ? SDL_ENABLE : SDL_DISABLE);
}

void SdlPlatform::SetTargetFrameRate(int fps) { _limiter.SetTargetFrameRate(fps); }

void SdlPlatform::Quit() { _quit = true; }

void SdlPlatform::OpenURL(std::string_view url) {
    const std::string link(url);
    if (SDL_OpenURL(link.c_str()) != 0) {
        Log::Warning("Platform: cannot open " + link + ": " + SDL_GetError());
    }
}

} // namespace bl::platform
