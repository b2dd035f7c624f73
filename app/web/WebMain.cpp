// The browser build's entry: the game played in the page's canvas, one frame per animation frame that
// the frame pacer lets through. `?trace=1` in the page's URL prints every record of `sim --trace` to the
// console, one JSON line each; `?sample=S` adds a `sample` record every S seconds of play.
#include "app/Play.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/platform/BrowserPage.h"
#include "engine/platform/FramePacer.h"
#include "engine/platform/SdlPlatform.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace bl;

double ParseSeconds(const std::string& text) {
    if (text.empty()) {
        return 0.0;
    }
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || *end != '\0' || !(value > 0.0) || value > 1e6) {
        std::fprintf(stderr, "bottleline: ignoring sample=%s (not a number of seconds)\n", text.c_str());
        return 0.0;
    }
    return value;
}

} // namespace

int main() {
    app::PlayOptions options;
    options.trace = platform::browser::QueryParameter("trace") == "1";
    options.sampleSeconds = ParseSeconds(platform::browser::QueryParameter("sample"));
    // Samples are records too: asking for them traces them.
    options.trace = options.trace || options.sampleSeconds > 0.0;

    // Both live as long as the page: the loop below outlives main.
    auto* session = new app::PlaySession(options);
    if (session->status() != 0) {
        platform::browser::ShowClosedScreen();
        return session->status();
    }
    platform::browser::Install(session->platform());
    auto* pacer = new platform::FramePacer;
    platform::browser::RunAnimationFrames([session, pacer](double now) {
        pacer->SetTargetFrameRate(Application::targetFrameRate());
        if (!pacer->AnimationFrame(now)) {
            return true;
        }
        const double seconds = pacer->frameSeconds() > 0.0 ? pacer->frameSeconds() : 1.0 / 60.0;
        if (session->Frame(seconds)) {
            return true;
        }
        // The game quit (the privacy policy refused): a page cannot close itself.
        session->Finish();
        platform::browser::Persist();
        platform::browser::ShowClosedScreen();
        return false;
    });
    return 0;
}
