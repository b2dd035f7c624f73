#include "engine/platform/BrowserPage.h"

#ifdef __EMSCRIPTEN__

#include "engine/core/Haptics.h"
#include "engine/platform/SdlPlatform.h"
#include "engine/prefs/PosixPrefsFileSystem.h"

#include <algorithm>
#include <cmath>
#include <emscripten.h>
#include <emscripten/html5.h>
#include <memory>
#include <utility>
#include <vector>

namespace bl::platform::browser {
namespace {

SdlPlatform* s_platform = nullptr;
// The page's safe-area insets, left and right, in CSS pixels, as page.js measured them last.
double s_safeLeft = 0.0;
double s_safeRight = 0.0;

void ApplySafeArea() {
    if (s_platform != nullptr) {
        s_platform->SetWindowInsets(
            {static_cast<float>(s_safeLeft), 0.0f, static_cast<float>(s_safeRight), 0.0f});
    }
}

// The browser's vibration motor: one buzz of the request's length; a strength it cannot vary.
class VibrationHaptics final : public HapticsBackend {
public:
    void Rumble(float strength, float seconds) override {
        if (strength > 0.0f && seconds > 0.0f) {
            emscripten_vibrate(static_cast<int>(std::lround(seconds * 1000.0f)));
        }
    }
};

VibrationHaptics s_vibration;

EM_BOOL OnVisibilityChange(int, const EmscriptenVisibilityChangeEvent* event, void*) {
    if (s_platform != nullptr) {
        s_platform->SetPageHidden(event->hidden != 0);
    }
    // The game has paused and saved by now; the page may never be shown again.
    if (event->hidden != 0) {
        PersistNow();
    }
    return EM_FALSE;
}

// A lost WebGL context comes back only if the page says it wants it back (the default of the event is to
// give it up); the game then stops drawing until it is restored.
EM_BOOL OnContextLost(int, const void*, void*) {
    if (s_platform != nullptr) {
        s_platform->SetContextLost(true);
    }
    return EM_TRUE;
}

// The same context object restored: empty, with no extension enabled. The GL layer enables them again
// before the renderer makes its programs, textures and buffers anew.
EM_JS(void, bl_page_enable_gl_extensions, (), {
    if (GL.currentContext) {
        GL.currentContext.initExtensionsDone = false;
        GL.initExtensions(GL.currentContext);
    }
});

EM_BOOL OnContextRestored(int, const void*, void*) {
    bl_page_enable_gl_extensions();
    if (s_platform != nullptr) {
        s_platform->SetContextLost(false);
    }
    return EM_TRUE;
}

EM_JS(int, bl_page_has_vibration, (), { return (typeof navigator !== 'undefined' && navigator.vibrate) ? 1 : 0; });

EM_JS(void, bl_page_listen_for_hide, (), {
    window.addEventListener('pagehide', function() { Module['_bl_page_hide'](); });
});

EM_JS(int, bl_page_query, (const char* name, char* out, int size), {
    var value = new URLSearchParams(window.location.search).get(UTF8ToString(name));
    if (value === null) return -1;
    stringToUTF8(value, out, size);
    return lengthBytesUTF8(value);
});

EM_JS(int, bl_page_origin, (char* out, int size), {
    var origin = window.location.origin || "";
    if (origin.indexOf("http://") !== 0 && origin.indexOf("https://") !== 0) return 0;
    stringToUTF8(origin, out, size);
    return lengthBytesUTF8(origin);
});

EM_JS(int, bl_page_fragment, (char* out, int size), {
    var hash = window.location.hash || "";
    if (lengthBytesUTF8(hash) >= size)
        return -1;
    stringToUTF8(hash, out, size);
    return lengthBytesUTF8(hash);
});

EM_JS(void, bl_page_clear_fragment, (), {
    if (window.location.hash && window.history && window.history.replaceState) {
        window.history.replaceState(null, "", window.location.pathname + window.location.search);
    }
});

EM_JS(int, bl_page_address, (char* out, int size), {
    var address = window.location.origin + window.location.pathname;
    stringToUTF8(address, out, size);
    return lengthBytesUTF8(address);
});

EM_JS(void, bl_page_copy, (const char* text), {
    var value = UTF8ToString(text);
    if (navigator.clipboard && navigator.clipboard.writeText) {
        navigator.clipboard.writeText(value).catch(function(){});
    }
});

EM_JS(int, bl_page_prefers_reduced_motion, (), {
    return (window.matchMedia && window.matchMedia('(prefers-reduced-motion: reduce)').matches) ? 1 : 0;
});

// Whether the page stands upright, as the orientation query last told it: asked once, then kept by the
// query's change events (the browser reports them as it lays out a frame, before its animation frame's
// callbacks), so that a frame costs no call into the page to know it.
int s_portrait = -1;

EM_JS(int, bl_page_watch_portrait, (), {
    if (!window.matchMedia)
        return 0;
    var query = window.matchMedia('(orientation: portrait)');
    var tell = function() {
        Module['_bl_page_portrait_changed'](query.matches ? 1 : 0);
    };
    if (query.addEventListener) {
        query.addEventListener('change', tell);
    } else if (query.addListener) {
        query.addListener(tell);
    }
    Module['blPortraitQuery'] = query;
    return query.matches ? 1 : 0;
});

bool Portrait() {
    if (s_portrait < 0) {
        s_portrait = bl_page_watch_portrait();
    }
    return s_portrait != 0;
}

EM_JS(void, bl_page_ask_safe_area, (), {
    if (Module['blTellSafeArea']) Module['blTellSafeArea']();
});

EM_JS(void, bl_page_persist, (int now), {
    if (Module['blPersist']) Module['blPersist'](now !== 0);
});

// Printed once the game's code has returned: a console message costs the page in proportion to the
// depth of the stack it is made from (a watching browser records it), and the game's is deep.
EM_JS(void, bl_page_print, (const char* text, int length), {
    var lines = UTF8ToString(text, length);
    queueMicrotask(function() { out(lines); });
});

EM_JS(void, bl_page_keep_data, (), {
    if (Module['blKeepData']) Module['blKeepData']();
});

EM_JS(void, bl_page_show_closed, (), {
    if (Module['blShowClosed']) Module['blShowClosed']();
});

EM_JS(void, bl_page_fetch_language, (const char* code), {
    var language = UTF8ToString(code);
    if (Module['blFetchLanguage']) {
        Module['blFetchLanguage'](language);
    } else {
        Module.ccall('bl_page_language_ready', null, [ 'string', 'number' ], [ language, 0 ]);
    }
});

EM_JS(void, bl_page_language_changed, (const char* code), {
    if (Module['blLanguageChanged'])
        Module['blLanguageChanged'](UTF8ToString(code));
});

// Who waits for which language's files.
std::vector<std::pair<std::string, std::function<void(bool)>>>& LanguageWaiters() {
    static std::vector<std::pair<std::string, std::function<void(bool)>>> waiters;
    return waiters;
}

struct FrameLoop {
    std::function<bool(double)> frame;
};

EM_BOOL OnAnimationFrame(double timeMs, void* data) {
    auto* loop = static_cast<FrameLoop*>(data);
    if (s_platform != nullptr) {
        s_platform->SetCovered(Portrait());
    }
    if (loop->frame(timeMs / 1000.0)) {
        return EM_TRUE;
    }
    delete loop;
    return EM_FALSE;
}

} // namespace

bool InBrowser() { return true; }

void RunAnimationFrames(std::function<bool(double nowSeconds)> frame) {
    emscripten_request_animation_frame_loop(&OnAnimationFrame, new FrameLoop{std::move(frame)});
}

void Install(SdlPlatform& platform) {
    s_platform = &platform;
    emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, &OnVisibilityChange);
    emscripten_set_webglcontextlost_callback("#canvas", nullptr, EM_FALSE, &OnContextLost);
    emscripten_set_webglcontextrestored_callback("#canvas", nullptr, EM_FALSE, &OnContextRestored);
    bl_page_listen_for_hide();
    if (bl_page_has_vibration() != 0) {
        Haptics::SetBackend(&s_vibration);
    }
    PosixPrefsFileSystem::SetFolderFlushedHook(&Persist);
    ApplySafeArea();
    // The insets measured before the game started, and from now on every change.
    bl_page_ask_safe_area();
}

void Persist() { bl_page_persist(0); }

void PersistNow() { bl_page_persist(1); }

void AskToKeepData() { bl_page_keep_data(); }

void PrintLines(std::string_view text) { bl_page_print(text.data(), static_cast<int>(text.size())); }

std::string QueryParameter(std::string_view name) {
    const std::string key(name);
    char value[256];
    const int length = bl_page_query(key.c_str(), value, static_cast<int>(sizeof value));
    if (length < 0) {
        return {};
    }
    return std::string(value, static_cast<size_t>(std::min<int>(length, sizeof value - 1)));
}

std::string PageFragment() {
    std::string text(2u << 20, '\0');
    const int length = bl_page_fragment(text.data(), static_cast<int>(text.size()));
    text.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return text;
}

void ClearPageFragment() {
    bl_page_clear_fragment();
}

std::string PageAddress() {
    char address[2048] = {};
    const int length = bl_page_address(address, static_cast<int>(sizeof address));
    return std::string(address, static_cast<size_t>(std::clamp(length, 0, int(sizeof address) - 1)));
}

void CopyToClipboard(const std::string& text) {
    bl_page_copy(text.c_str());
}

std::string PageOrigin() {
    char origin[512] = {};
    const int length = bl_page_origin(origin, static_cast<int>(sizeof origin));
    return length > 0 && length < static_cast<int>(sizeof origin) ? std::string(origin, static_cast<size_t>(length))
                                                                  : std::string();
}

bool PrefersReducedMotion() { return bl_page_prefers_reduced_motion() != 0; }

bool PageIsPortrait() {
    return Portrait();
}

void ShowClosedScreen() { bl_page_show_closed(); }

void FetchLanguage(std::string_view code, std::function<void(bool)> ready) {
    const std::string language(code);
    LanguageWaiters().emplace_back(language, std::move(ready));
    bl_page_fetch_language(language.c_str());
}

void LanguageChanged(std::string_view code) {
    bl_page_language_changed(std::string(code).c_str());
}

double NowSeconds() { return emscripten_get_now() / 1000.0; }

} // namespace bl::platform::browser

// A language's files are in the asset folder (ok 1), or could not be fetched (ok 0); see page.js.
extern "C" EMSCRIPTEN_KEEPALIVE void bl_page_language_ready(const char* code, int ok) {
    auto& waiters = bl::platform::browser::LanguageWaiters();
    std::vector<std::function<void(bool)>> ready;
    for (auto it = waiters.begin(); it != waiters.end();) {
        if (it->first == code) {
            ready.push_back(std::move(it->second));
            it = waiters.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& callback : ready) {
        callback(ok != 0);
    }
}

// The page is going away (closed, reloaded, navigated from): background, save, and copy to IndexedDB.
extern "C" EMSCRIPTEN_KEEPALIVE void bl_page_hide() {
    if (bl::platform::browser::s_platform != nullptr) {
        bl::platform::browser::s_platform->SetPageHidden(true);
    }
    bl::platform::browser::PersistNow();
}

// The page turned upright (1) or on its side (0): the orientation query's change event.
extern "C" EMSCRIPTEN_KEEPALIVE void bl_page_portrait_changed(int portrait) {
    bl::platform::browser::s_portrait = portrait != 0 ? 1 : 0;
}

// The page's safe-area insets changed (env(safe-area-inset-left/right), in CSS pixels; see page.js).
extern "C" EMSCRIPTEN_KEEPALIVE void bl_page_safe_area(double left, double right) {
    bl::platform::browser::s_safeLeft = left;
    bl::platform::browser::s_safeRight = right;
    bl::platform::browser::ApplySafeArea();
}

#else

#include <chrono>
#include <cstdio>

namespace bl::platform::browser {

bool InBrowser() { return false; }
void RunAnimationFrames(std::function<bool(double)>) {}
void Install(SdlPlatform&) {}
void Persist() {}
void PersistNow() {}
void AskToKeepData() {}
void PrintLines(std::string_view text) {
    std::printf("%.*s\n", static_cast<int>(text.size()), text.data());
}
std::string QueryParameter(std::string_view) { return {}; }
std::string PageOrigin() { return {}; }
std::string PageFragment() {
    return {};
}
void ClearPageFragment() {}
std::string PageAddress() {
    return {};
}
void CopyToClipboard(const std::string&) {}
bool PrefersReducedMotion() { return false; }
bool PageIsPortrait() { return false; }
void ShowClosedScreen() {}
void FetchLanguage(std::string_view, std::function<void(bool)> ready) {
    ready(true);
}
void LanguageChanged(std::string_view) {}
double NowSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace bl::platform::browser

#endif
