#pragma once
// A GLES 3 context with no display (SDL's offscreen video driver over EGL) and a scene for the renderer
// to draw. Tests that need it skip when the machine cannot make one.

#include "RenderTestSupport.h"

#include "engine/core/Application.h"
#include "engine/core/Paths.h"
#include "engine/render/Renderer.h"

#include <SDL2/SDL.h>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace bl::test {

class OffscreenGl {
public:
    OffscreenGl() {
        // Video starts once and stays up for the whole test run: shutting EGL down unloads Mesa's driver,
        // and its allocations would then read as leaks under the sanitizers.
        static const bool video = [] {
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
            return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        }();
        if (!video) {
            error = SDL_GetError();
            return;
        }
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        window = SDL_CreateWindow("test", 0, 0, 320, 180, SDL_WINDOW_OPENGL);
        if (window == nullptr) {
            error = SDL_GetError();
            return;
        }
        MakeContext();
    }
    ~OffscreenGl() {
        DropContext();
        if (window != nullptr) {
            SDL_DestroyWindow(window);
        }
    }
    void MakeContext() {
        context = SDL_GL_CreateContext(window);
        if (context == nullptr) {
            error = SDL_GetError();
        }
    }
    void DropContext() {
        if (context != nullptr) {
            SDL_GL_DeleteContext(context);
            context = nullptr;
        }
    }
    bool ok() const { return context != nullptr; }

    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    std::string error;
};

class RendererTest : public RenderEngineTest {
protected:
    void SetUp() override {
        if (!gl.ok()) {
            GTEST_SKIP() << "no GLES 3 context: " << gl.error;
        }
        Screen::SetSize(160, 90);
        renderer = std::make_unique<Renderer>(AssetDir() / "fonts");
        ASSERT_TRUE(renderer->ready());
    }
    void TearDown() override {
        renderer.reset();
        Screen::SetSize(1920, 1080);
    }
    // With BL_TEST_PNG_DIR set, every frame is also written there, to look at.
    std::vector<uint8_t> Render() {
        renderer->RenderFrame(0, 0);
        std::vector<uint8_t> pixels = renderer->ReadTarget(width, height);
        if (const char* dir = std::getenv("BL_TEST_PNG_DIR")) {
            const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
            const std::string name = std::string(info->test_suite_name()) + "." + info->name() + "." +
                                     std::to_string(++_shots) + ".png";
            WritePng(std::filesystem::path(dir) / name, width, height, pixels);
        }
        return pixels;
    }
    glm::ivec4 At(const std::vector<uint8_t>& pixels, int x, int y) const {
        const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
        return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
    }

    OffscreenGl gl;
    std::unique_ptr<Renderer> renderer;
    int width = 0;
    int height = 0;

private:
    int _shots = 0;
};

} // namespace bl::test
