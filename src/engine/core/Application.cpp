/*
 * Passes the game's requests for resolution, frame rate, quitting and links to the installed
 * backend, tracing them when tracing is on. The state is static, so it is shared by the whole
 * program.
 */
#include "engine/core/Application.h"

#include "engine/core/Log.h"
#include "engine/core/Trace.h"

#include <string>

namespace bl {

void Screen::SetResolution(int width, int height, bool fullScreen) {
    if (width <= 0 || height <= 0) {
        Log::Warning("Screen: refused resolution " + std::to_string(width) + "x" + std::to_string(height));
        return;
    }
    if (Trace::Enabled()) {
        Trace::Emit("resolution", {{"width", width}, {"height", height}});
    }
    // With a backend the stored size is not changed here; only without one does the request take
    // effect directly.
    if (ApplicationBackend* backend = Application::backend()) {
        backend->SetResolution(width, height, fullScreen);
    } else {
        SetSize(width, height);
    }
}

void Screen::SetSize(int width, int height) {
    s_width = width;
    s_height = height;
}

void Screen::SetDisplay(Resolution display) {
    // A change of refresh rate alone is stored without calling the observer. The new mode is
    // stored before the call, so the observer reads current values.
    const bool resized = display.width != s_display.width || display.height != s_display.height;
    s_display = display;
    if (resized && s_displayObserver) {
        s_displayObserver();
    }
}

void Application::SetTargetFrameRate(int fps) {
    s_targetFrameRate = fps;
    if (Trace::Enabled()) {
        Trace::Emit("framerate", {{"value", fps}});
    }
    if (s_backend != nullptr) {
        s_backend->SetTargetFrameRate(fps);
    }
}

void Application::Quit() {
    s_quitRequested = true;
    if (Trace::Enabled()) {
        Trace::Emit("quit", nlohmann::json::object());
    }
    if (s_backend != nullptr) {
        s_backend->Quit();
    }
}

void Application::OpenURL(std::string_view url) {
    if (Trace::Enabled()) {
        Trace::Emit("url", {{"value", std::string(url)}});
    }
    if (s_backend != nullptr) {
        s_backend->OpenURL(url);
    }
}

// Leaves the backend installed; -1 is the initial frame rate value.
void Application::Reset() {
    s_targetFrameRate = -1;
    s_quitRequested = false;
}

} // namespace bl
