#include "app/Play.h"
#include "app/SimRunner.h"
#include "engine/core/Log.h"
#include "engine/core/Paths.h"
#include "engine/platform/SdlPlatform.h"
#include "engine/render/Renderer.h"

#include <cstdio>
#include <ostream>

namespace bl::app {

// Runs the sim to `atSeconds`, then renders that moment offscreen (SDL's offscreen video driver over EGL,
// so no display is needed) at the sim's render size and writes it as a PNG.
int RunShot(const SimOptions& options, double atSeconds, const std::string& outPng) {
    platform::SdlPlatform platform;
    platform::WindowOptions window;
    window.offscreen = true;
    window.width = options.screenWidth;
    window.height = options.screenHeight;
    if (!platform.Open(window)) {
        std::fprintf(stderr, "bottleline shot: %s\n", platform.error().c_str());
        return 1;
    }
    // The shot is the picture; the run's records are not wanted.
    std::ostream discard(nullptr);
    SimRunner runner(options, discard);
    return runner.RunTo(atSeconds, [&] {
        Renderer renderer(AssetDir() / "fonts");
        if (!renderer.ready()) {
            std::fprintf(stderr, "bottleline shot: the renderer could not start (see the log above)\n");
            return 1;
        }
        renderer.RenderFrame(0, 0);
        int width = 0;
        int height = 0;
        const std::vector<uint8_t> pixels = renderer.ReadTarget(width, height);
        if (!WritePng(outPng, width, height, pixels)) {
            std::fprintf(stderr, "bottleline shot: cannot write %s\n", outPng.c_str());
            return 1;
        }
        std::fprintf(stderr, "bottleline shot: %d x %d at %.3f s -> %s (%d draw calls)\n", width, height, atSeconds,
                     outPng.c_str(), renderer.stats().drawCalls);
        return 0;
    });
}

} // namespace bl::app
