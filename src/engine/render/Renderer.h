#pragma once
// The GLES 3 renderer. Each frame it draws every active camera (lowest depth first: a clear, the opaque
// lit meshes in one instanced batch per mesh and shading, each instance with its own material, small
// pieces lit per vertex and large ones per pixel, the sky where no mesh covers it, then glass and
// particles; meshes wholly outside the camera's view are left out) into a render
// target of the render resolution (Screen::width × Screen::height), applies the depth of field of the
// camera that has one, draws the canvases over it, and finally scales the target into the window's
// drawable area, centred with black bars where the aspects differ.
//
// Construct it with a current GL context. If the context is lost, call ContextLost() (nothing is deleted:
// the names died with it) and, with the new context current, ContextRestored(); meshes, sprites and glyphs
// are uploaded again as they are next drawn. Main thread only.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace bl {

struct RenderStats {
    int drawCalls = 0;
    int meshBatches = 0;
    /// Instances drawn, over every camera.
    int meshInstances = 0;
    /// Instances left out because they lay outside a camera's view.
    int culled = 0;
    /// Triangles of the meshes drawn.
    int triangles = 0;
    int particles = 0;
    int uiQuads = 0;
};

class Renderer {
public:
    /// `fontDir` holds the fonts the canvases' texts use (DejaVuSans.ttf, DejaVuSans-Bold.ttf).
    explicit Renderer(std::filesystem::path fontDir);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    /// False when the GL programs could not be made (the log says why); nothing is drawn then.
    bool ready() const;

    /// Draws one frame into the render target and then into the default framebuffer of
    /// drawableWidth × drawableHeight pixels (0 × 0: the target only, for offscreen shots).
    void RenderFrame(int drawableWidth, int drawableHeight);

    /// The last frame's render target as RGBA8, bottom row first; width and height are set. (A frame whose
    /// depth of field went straight into a window of the target's size is read from the window.)
    std::vector<uint8_t> ReadTarget(int& width, int& height) const;

    /// Waits until the GPU has finished every command given so far; for benchmarks.
    void Finish() const;

    void ContextLost();
    void ContextRestored();

    /// The 3D scene's size as a fraction of the render target's, from kMinSceneScale to 1 (the default):
    /// below 1 the scene and its depth of field are drawn smaller and scaled up before the canvases,
    /// which stay at the target's size, are drawn over them. Takes effect from the next frame, and costs
    /// no GL objects: the scene is drawn into a part of targets made at the full size.
    void SetSceneScale(float scale);
    float sceneScale() const;
    static constexpr float kMinSceneScale = 0.5f;

    const RenderStats& stats() const;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

/// Writes RGBA8 pixels (bottom row first, as GL reads them) to a PNG file. False, with a log line, on
/// failure.
bool WritePng(const std::filesystem::path& file, int width, int height, const std::vector<uint8_t>& rgba);

} // namespace bl
