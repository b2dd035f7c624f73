#pragma once
// Draws the canvases into the render target: every image and text of CollectCanvasElements, back to front,
// as quads in batches that share a texture. Sprites (up to kMaxAtlasSprite pixels a side) and glyphs share
// one atlas, so a screen of UI is usually one draw; a larger sprite has a texture of its own. Glyphs come
// from SDL_ttf at the text's pixel size. Renderer only; needs a current GL context.

#include "engine/render/GlCommon.h"
#include "engine/render/TextFit.h"
#include "engine/ui/CanvasElements.h"

#include <filesystem>
#include <memory>
#include <stb_rect_pack.h>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

typedef struct _TTF_Font TTF_Font;

namespace bl {

class Image;
class Sprite;
class Text;

class UiRenderer {
public:
    static constexpr int kAtlasSize = 2048;
    static constexpr int kMaxAtlasSprite = 512;

    /// Sets GL state through `state`, the renderer's, which must outlive it.
    UiRenderer(std::filesystem::path fontDir, gl::State& state);
    ~UiRenderer();
    UiRenderer(const UiRenderer&) = delete;
    UiRenderer& operator=(const UiRenderer&) = delete;

    /// Makes the GL objects of the current context.
    void CreateGl();
    /// Deletes them (the context still lives).
    void DestroyGl();
    /// Forgets them without deleting (the context is gone).
    void ForgetGl();

    /// Draws every canvas element into the bound framebuffer of targetWidth × targetHeight pixels.
    /// Returns the draw calls made.
    int Draw(int targetWidth, int targetHeight);

    int quadsLastFrame() const { return _quadsLastFrame; }

private:
    struct Vertex {
        float x, y, u, v;
        uint8_t r, g, b, a;
    };
    struct AtlasRect {
        int x = 0, y = 0, w = 0, h = 0;
    };
    struct SpriteEntry {
        std::weak_ptr<const Sprite> life;
        uint64_t revision = 0;
        uint64_t atlasGeneration = 0;
        AtlasRect rect;
        GLuint ownTexture = 0;
    };
    struct Glyph {
        uint64_t atlasGeneration = 0;
        AtlasRect rect;
        int offsetX = 0; // from the pen position to the left of the bitmap
        int offsetY = 0; // from the line's top down to the top of the bitmap
        int advance = 0;
    };
    struct FitEntry {
        std::string text;
        glm::vec2 box{0.0f};
        int fontSize = 0;
        bool bold = false;
        int size = 0;
    };

    // A text laid out: its glyphs' quads in the rectangle's local space, kept until its string, font,
    // size, rectangle or alignment changes, or the atlas starts afresh.
    struct GlyphQuad {
        glm::vec2 min{0.0f};
        glm::vec2 max{0.0f};
        glm::vec4 uv{0.0f};
    };
    struct TextLayout {
        std::string text;
        std::string font;
        bool bold = false;
        int fontSize = 0;
        int alignment = 0;
        glm::vec2 rectMin{0.0f};
        glm::vec2 rectSize{0.0f};
        uint64_t atlasGeneration = 0;
        std::vector<GlyphQuad> quads;
    };

    void ResetAtlas();
    bool Pack(int w, int h, const uint8_t* rgba, int stride, AtlasRect& out);
    /// The texture and UV rectangle of a sprite, uploading it if needed; false when it cannot be drawn.
    bool Resolve(const std::shared_ptr<const Sprite>& sprite, GLuint& texture, glm::vec4& uv);
    TTF_Font* Font(const Text& text, int pixelSize);
    // Drops the fonts and glyphs of the previous language when the language changed.
    void FollowLanguage();
    // The size a text is drawn at in its rectangle (TextFit.h), remembered while nothing changes.
    int FittedSize(const Text& text, glm::vec2 box);
    const Glyph* FindGlyph(TTF_Font* font, uint32_t fontKey, uint32_t codepoint);

    void DrawImage(const Image& image, const glm::mat4& toScreen);
    void DrawText(const Text& text, const glm::mat4& toScreen);
    const TextLayout& LayOut(const Text& text, const Rect& r);
    void LayOutGlyphs(const Text& text, const Rect& r, std::vector<GlyphQuad>& quads);
    void Quad(GLuint texture, const glm::mat4& toScreen, glm::vec2 min, glm::vec2 max, glm::vec4 uv,
              glm::vec4 color);
    void Flush();

    std::filesystem::path _fontDir;
    gl::State& _state;
    bool _ttfReady = false;
    bool _fontWarned = false;
    // Characters already reported as missing from the fonts, and fonts that failed, each once.
    std::unordered_set<uint32_t> _missingGlyphs;
    std::unordered_set<std::string> _fontProblems;
    // The open fonts that stand in for a language's own, which failed.
    std::unordered_set<const TTF_Font*> _fallbackFonts;
    std::unordered_map<uint32_t, TTF_Font*> _fonts;
    std::unordered_map<uint64_t, Glyph> _glyphs;
    std::unordered_map<const Sprite*, SpriteEntry> _sprites;

    GLuint _program = 0;
    GLint _uTargetSize = -1;
    gl::HeldUniform<glm::vec2> _targetSize;
    GLuint _vao = 0;
    GLuint _vbo = 0;
    GLuint _ibo = 0;
    GLuint _atlas = 0;
    GLuint _batchTexture = 0;
    uint64_t _atlasGeneration = 1;
    glm::vec4 _whiteUv{0.0f};
    stbrp_context _packer{};
    std::vector<stbrp_node> _packNodes;
    std::vector<uint8_t> _scratch;
    std::vector<Vertex> _vertices;
    std::vector<CanvasElement> _elements;
    std::vector<TextLine> _lines;
    std::unordered_map<const Text*, FitEntry> _fits;
    std::unordered_map<const Text*, TextLayout> _layouts;
    std::string _fontLanguage = "en";
    int _drawCalls = 0;
    int _quads = 0;
    int _quadsLastFrame = 0;
    long _frames = 0;
};

} // namespace bl
