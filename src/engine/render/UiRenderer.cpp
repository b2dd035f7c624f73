/*
 * Turns canvas elements into textured quads and sends them to GL in as few draws as their order
 * allows. Draw gathers the elements and passes images through Resolve and texts through LayOut;
 * both end in Quad, which queues vertices until the texture changes or the buffer is full, and
 * then Flush draws them. Sprites and glyphs are placed in a shared atlas on first use. When it is
 * full, the queued quads are drawn and packing starts again under a new _atlasGeneration, which
 * makes stored places and layouts stale. CreateGl must run before anything is drawn, and again
 * after ForgetGl or DestroyGl.
 */
#include "engine/render/UiRenderer.h"

#include "engine/core/Language.h"
#include "engine/core/Log.h"
#include "engine/render/RenderShaders.h"
#include "engine/render/TextFit.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/Text.h"

#include <SDL2/SDL_ttf.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace bl {
namespace {

// The indices are 16 bits wide, and this is the largest count they can address: 16384 quads of 4
// vertices use indices 0 to 65535. A higher value would wrap round in CreateGl.
constexpr int kMaxQuads = 16384;
// Counted in calls of Draw, so at 60 frames a second the sweep for dead sprites comes about every
// 10 seconds.
constexpr int kSweepFrames = 600;
// Limits _fits and _layouts separately. Their keys are text addresses that nothing removes when a
// text dies, so without a limit they would keep growing.
constexpr size_t kMaxFits = 4096;

// Clamps before scaling, so colours outside 0 to 1 saturate instead of wrapping: 0.5 gives 128,
// 1.7 gives 255 and -0.2 gives 0.
uint8_t ToByte(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

} // namespace

UiRenderer::UiRenderer(std::filesystem::path fontDir, gl::State& state)
    : _fontDir(std::move(fontDir)), _state(state) {
    _vertices.reserve(4096);
    _elements.reserve(512);
    _lines.reserve(32);
    // stb_rect_pack needs at least as many nodes as the target is wide to pack without rounding
    // widths up. The packer keeps pointers into this vector, so it must not be resized after
    // ResetAtlas.
    _packNodes.resize(kAtlasSize);
}

// Fonts have to be closed before TTF_Quit, and a null entry stands for a font that failed to open.
// GL objects are not released here: DestroyGl does that while the context is alive.
UiRenderer::~UiRenderer() {
    for (auto& [key, font] : _fonts) {
        if (font != nullptr) {
            TTF_CloseFont(font);
        }
    }
    if (_ttfReady) {
        TTF_Quit();
    }
}

void UiRenderer::CreateGl() {
    _program = gl::MakeProgram("ui", shaders::kUiVertex, shaders::kUiFragment);
    _uTargetSize = glGetUniformLocation(_program, "uTargetSize");
    _state.UseProgram(_program);
    glUniform1i(glGetUniformLocation(_program, "uTexture"), 0);

    glGenVertexArrays(1, &_vao);
    glGenBuffers(1, &_vbo);
    glGenBuffers(1, &_ibo);
    // The vertex array records the attribute layout together with the buffer bound at each
    // glVertexAttribPointer call, so both must be bound before the attributes are described.
    _state.BindVertexArray(_vao);
    _state.BindArrayBuffer(_vbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, x)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, u)));
    glEnableVertexAttribArray(2);
    // The four colour bytes are normalised, so the shader receives 255 as 1.0.
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, r)));
    // The index pattern is the same for every quad, so it is built once and only vertices are sent
    // later. Quad 1 starts at vertex 4 and gets 4, 5, 6 and 4, 6, 7, which fits the corner order
    // in Quad.
    std::vector<uint16_t> indices(static_cast<size_t>(kMaxQuads) * 6);
    for (int q = 0; q < kMaxQuads; ++q) {
        const auto base = static_cast<uint16_t>(q * 4);
        const size_t at = static_cast<size_t>(q) * 6;
        indices[at + 0] = base;
        indices[at + 1] = static_cast<uint16_t>(base + 1);
        indices[at + 2] = static_cast<uint16_t>(base + 2);
        indices[at + 3] = base;
        indices[at + 4] = static_cast<uint16_t>(base + 2);
        indices[at + 5] = static_cast<uint16_t>(base + 3);
    }
    // The element buffer binding belongs to the bound vertex array, so this must come before the
    // array is unbound. Unbinding it below keeps a later element buffer from replacing this one.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint16_t)), indices.data(),
                 GL_STATIC_DRAW);
    _state.BindVertexArray(0);

    glGenTextures(1, &_atlas);
    _state.BindTexture(0, _atlas);
    // Only storage is reserved and its content is undefined. That does no harm because UVs are
    // only handed out for places that Pack has written.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kAtlasSize, kAtlasSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Needs the atlas texture to exist already, since it uploads the white block.
    ResetAtlas();
}

void UiRenderer::DestroyGl() {
    for (auto& [sprite, entry] : _sprites) {
        if (entry.ownTexture != 0) {
            glDeleteTextures(1, &entry.ownTexture);
        }
    }
    glDeleteTextures(1, &_atlas);
    glDeleteBuffers(1, &_vbo);
    glDeleteBuffers(1, &_ibo);
    glDeleteVertexArrays(1, &_vao);
    glDeleteProgram(_program);
    // Clears the names just deleted, so that Draw returns early until CreateGl runs again.
    ForgetGl();
}

// Makes no GL calls, so it also works once the context is gone. Fonts, fits and glyph entries stay
// in memory; the raised generation makes glyphs, atlas sprites and layouts be made again on their
// next use.
void UiRenderer::ForgetGl() {
    for (auto& [sprite, entry] : _sprites) {
        entry.ownTexture = 0;
        entry.revision = 0;
    }
    _program = 0;
    // The remembered value belonged to the old program. A newly linked program starts with its
    // uniforms at zero, so the size has to be sent again.
    _targetSize.Forget();
    _vao = _vbo = _ibo = _atlas = 0;
    _batchTexture = 0;
    ++_atlasGeneration;
}

// Forgets every place in the atlas without clearing its pixels; later uploads overwrite them.
// Quads already queued still point at the old places, so a caller with quads waiting must Flush
// first.
void UiRenderer::ResetAtlas() {
    stbrp_init_target(&_packer, kAtlasSize, kAtlasSize, _packNodes.data(), static_cast<int>(_packNodes.size()));
    ++_atlasGeneration;
    // A white block for images without a sprite.
    const std::vector<uint8_t> white(4 * 4 * 4, 255);
    AtlasRect rect;
    Pack(4, 4, white.data(), 16, rect);
    const float s = static_cast<float>(kAtlasSize);
    // Runs from the centre of the block's second texel to the centre of its third. With the block
    // at x = 1 that is 2.5 to 3.5, so linear filtering reads nothing but white.
    _whiteUv = {(static_cast<float>(rect.x) + 1.5f) / s, (static_cast<float>(rect.y) + 1.5f) / s,
                (static_cast<float>(rect.x) + 2.5f) / s, (static_cast<float>(rect.y) + 2.5f) / s};
}

// Finds room for the bitmap plus its border, uploads both and returns the inner rectangle. On
// false, `out` is left as it was and nothing is uploaded. `stride` is the length of a source row
// in bytes.
bool UiRenderer::Pack(int w, int h, const uint8_t* rgba, int stride, AtlasRect& out) {
    stbrp_rect r{};
    r.w = w + 2;
    r.h = h + 2;
    stbrp_pack_rects(&_packer, &r, 1);
    if (!r.was_packed) {
        return false;
    }
    // One pixel of padding all round, copied from the edge, so that filtering never reads a neighbour.
    const int pw = w + 2;
    const int ph = h + 2;
    _scratch.resize(static_cast<size_t>(pw) * static_cast<size_t>(ph) * 4);
    for (int y = 0; y < ph; ++y) {
        // Clamping repeats the edge pixels into the border. For h = 4, y runs from 0 to 5 and
        // reads source rows 0, 0, 1, 2, 3, 3.
        const int sy = std::clamp(y - 1, 0, h - 1);
        for (int x = 0; x < pw; ++x) {
            const int sx = std::clamp(x - 1, 0, w - 1);
            const uint8_t* src = rgba + static_cast<size_t>(sy) * static_cast<size_t>(stride) + static_cast<size_t>(sx) * 4;
            std::copy(src, src + 4, _scratch.data() + (static_cast<size_t>(y) * static_cast<size_t>(pw) + static_cast<size_t>(x)) * 4);
        }
    }
    _state.BindTexture(0, _atlas);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, r.x, r.y, pw, ph, GL_RGBA, GL_UNSIGNED_BYTE, _scratch.data());
    // Skips the border: a 10 by 10 bitmap packed at (20, 40) takes 12 by 12 texels and is reported
    // at (21, 41), still 10 by 10.
    out = {r.x + 1, r.y + 1, w, h};
    return true;
}

bool UiRenderer::Resolve(const std::shared_ptr<const Sprite>& sprite, GLuint& texture, glm::vec4& uv) {
    SpriteEntry& entry = _sprites[sprite.get()];
    // Compares ownership rather than addresses: two pointers are the same sprite when neither
    // orders before the other. A fresh entry has an empty weak pointer, so it never matches a live
    // sprite.
    const bool same = !entry.life.owner_before(sprite) && !sprite.owner_before(entry.life) && !entry.life.expired();
    if (!same) {
        // A new sprite, or a new one at the address of one that died.
        if (entry.ownTexture != 0) {
            glDeleteTextures(1, &entry.ownTexture);
            // Deleting a bound texture unbinds it, and GL may give its name to the next texture
            // made. A binding remembered from before could then wrongly pass for the new one.
            _state.Forget();
        }
        entry = SpriteEntry{};
        entry.life = sprite;
    }
    const int w = sprite->width();
    const int h = sprite->height();
    // One side over the limit is enough: 600 by 20 gets its own texture, while 512 by 512 still
    // goes into the atlas. Such a texture survives an atlas reset and is uploaded again only when
    // the sprite's revision changes.
    if (w > kMaxAtlasSprite || h > kMaxAtlasSprite) {
        if (entry.ownTexture == 0 || entry.revision != sprite->revision()) {
            if (entry.ownTexture == 0) {
                glGenTextures(1, &entry.ownTexture);
            }
            _state.BindTexture(0, entry.ownTexture);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, sprite->pixels().data());
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            entry.revision = sprite->revision();
        }
        texture = entry.ownTexture;
        uv = {0.0f, 0.0f, 1.0f, 1.0f};
        return true;
    }
    // A changed sprite is packed again at a new place. Its old place is not given back until the
    // atlas is reset, so sprites that change often fill the atlas sooner.
    if (entry.atlasGeneration != _atlasGeneration || entry.revision != sprite->revision()) {
        if (!Pack(w, h, sprite->pixels().data(), w * 4, entry.rect)) {
            // Full: draw what uses the atlas now, then start it afresh.
            Flush();
            ResetAtlas();
            if (!Pack(w, h, sprite->pixels().data(), w * 4, entry.rect)) {
                return false;
            }
        }
        // Stamped after packing, because ResetAtlas may have raised the generation in between.
        // Stamping the earlier number would cause another upload on the next use.
        entry.atlasGeneration = _atlasGeneration;
        entry.revision = sprite->revision();
    }
    const float s = static_cast<float>(kAtlasSize);
    texture = _atlas;
    uv = {static_cast<float>(entry.rect.x) / s, static_cast<float>(entry.rect.y) / s,
          static_cast<float>(entry.rect.x + entry.rect.w) / s, static_cast<float>(entry.rect.y + entry.rect.h) / s};
    return true;
}

// Must run before any quad of the frame is queued, because it resets the atlas without a Flush.
// Draw calls it first, and the previous Draw ended by emptying the queue. Sprites lose their
// places too and are uploaded again as they are drawn.
void UiRenderer::FollowLanguage() {
    const std::string code(lang::Current().code);
    if (code == _fontLanguage) {
        return;
    }
    // Another language may draw with other fonts: every font and glyph is made again.
    _fontLanguage = code;
    for (auto& [key, font] : _fonts) {
        if (font != nullptr) {
            TTF_CloseFont(font);
        }
    }
    _fonts.clear();
    _fallbackFonts.clear();
    _glyphs.clear();
    _fits.clear();
    _layouts.clear();
    _missingGlyphs.clear();
    ResetAtlas();
}

// Opens each combination of face and size once and keeps it until the language changes. Failures
// are kept as null, so a font that cannot be opened is not tried again on every frame. An unknown
// font id is drawn as body text and warned about once per renderer.
TTF_Font* UiRenderer::Font(const Text& text, int pixelSize) {
    const std::string& id = text.font();
    if (id != "body" && id != "display" && !_fontWarned) {
        _fontWarned = true;
        Log::Warning("Renderer: no font '" + id + "'; texts use 'body'");
    }
    const uint32_t file = (id == "display" || text.bold()) ? 1u : 0u;
    // The face goes above the low 16 bits and the size within them: bold at 24 pixels gives 65536
    // + 24 = 65560. LayOutGlyphs builds the same key for its glyphs, so the two must change
    // together.
    const uint32_t key = (file << 16) | static_cast<uint32_t>(pixelSize);
    if (auto it = _fonts.find(key); it != _fonts.end()) {
        return it->second;
    }
    if (!_ttfReady) {
        if (TTF_Init() != 0) {
            Log::Error(std::string("Renderer: SDL_ttf does not start: ") + TTF_GetError());
            _fonts[key] = nullptr;
            return nullptr;
        }
        _ttfReady = true;
    }
    // A language's own font that is missing or damaged gives way to the base font: its texts are drawn
    // all the same (what glyphs the base font lacks is said once each, in FindGlyph).
    const OpenedFont opened = OpenFontFor(_fontDir, _fontLanguage, file == 1, pixelSize);
    TTF_Font* font = opened.font;
    // The insert succeeds only the first time for a language and reason, so opening further sizes
    // does not repeat the message. This set is not emptied on a language change.
    if (!opened.fallbackWhy.empty() && _fontProblems.insert(_fontLanguage + opened.fallbackWhy).second) {
        if (font == nullptr) {
            Log::Error("Renderer: " + opened.fallbackWhy + "; texts are not drawn");
        } else {
            Log::Warning("Renderer: " + opened.fallbackWhy + "; the " + _fontLanguage +
                         " texts are drawn with " + opened.file.string());
        }
    }
    if (font != nullptr) {
        TTF_SetFontHinting(font, TTF_HINTING_LIGHT);
        if (!opened.fallbackWhy.empty()) {
            _fallbackFonts.insert(font);
        }
    }
    _fonts[key] = font;
    return font;
}

// Returns the glyph's metrics and atlas place, drawing it first when its entry is new or from an
// older generation. New entries hold generation 0 while the atlas counts from 1, so they never
// pass as current. May flush and reset the atlas, which moves glyphs returned earlier.
const UiRenderer::Glyph* UiRenderer::FindGlyph(TTF_Font* font, uint32_t fontKey, uint32_t codepoint) {
    const uint64_t key = (static_cast<uint64_t>(fontKey) << 32) | codepoint;
    Glyph& glyph = _glyphs[key];
    if (glyph.atlasGeneration == _atlasGeneration) {
        return &glyph;
    }
    // The build cuts the fonts down to the characters the game's texts use (tools/fonts): one missing
    // here is a text the build did not know of, worth a loud line rather than a silent gap.
    // A font standing in for a language's own lacks its letters, as its one line said.
    if (codepoint > ' ' && !_fallbackFonts.contains(font) && TTF_GlyphIsProvided32(font, codepoint) == 0 &&
        _missingGlyphs.insert(codepoint).second) {
        char name[16];
        std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(codepoint));
        Log::Error(std::string("Renderer: the font has no glyph for ") + name +
                   "; the build's glyph list (tools/fonts/subset_fonts.py) is missing the text it is in");
    }
    int minX = 0, maxX = 0, minY = 0, maxY = 0, advance = 0;
    if (TTF_GlyphMetrics32(font, codepoint, &minX, &maxX, &minY, &maxY, &advance) != 0) {
        advance = 0;
    }
    glyph.advance = advance;
    glyph.rect = {};
    const SDL_Color white{255, 255, 255, 255};
    // Spaces and control characters get no bitmap. Their rectangle stays empty, so they move the
    // pen without adding a quad.
    SDL_Surface* surface = codepoint > ' ' ? TTF_RenderGlyph32_Blended(font, codepoint, white) : nullptr;
    if (surface != nullptr && surface->format->BytesPerPixel == 4) {
        // The bitmap trimmed to its inked pixels, bottom row first as the atlas keeps it.
        const auto alphaAt = [&](int x, int y) {
            const auto* row = static_cast<const uint8_t*>(surface->pixels) + static_cast<size_t>(y) * static_cast<size_t>(surface->pitch);
            uint32_t p = 0;
            std::memcpy(&p, row + static_cast<size_t>(x) * 4, 4);
            return static_cast<uint8_t>((p & surface->format->Amask) >> surface->format->Ashift);
        };
        // Starts as an inverted box, so a surface without ink leaves x1 at -1 and is skipped
        // below. Ink in columns 2 to 9 and rows 6 to 21 gives an 8 by 16 bitmap with offsets 2 and
        // 6.
        int x0 = surface->w, y0 = surface->h, x1 = -1, y1 = -1;
        for (int y = 0; y < surface->h; ++y) {
            for (int x = 0; x < surface->w; ++x) {
                if (alphaAt(x, y) != 0) {
                    x0 = std::min(x0, x);
                    y0 = std::min(y0, y);
                    x1 = std::max(x1, x);
                    y1 = std::max(y1, y);
                }
            }
        }
        if (x1 >= x0 && y1 >= y0) {
            const int w = x1 - x0 + 1;
            const int h = y1 - y0 + 1;
            // Colour stays white everywhere and only alpha carries the shape, so filtering at the
            // edges brings in no dark fringe.
            std::vector<uint8_t> bitmap(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 255);
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    bitmap[(static_cast<size_t>(h - 1 - y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4 + 3] =
                        alphaAt(x0 + x, y0 + y);
                }
            }
            AtlasRect rect;
            if (!Pack(w, h, bitmap.data(), w * 4, rect)) {
                // Draws the quads of earlier elements while their places still hold. The text
                // being laid out has queued nothing yet; LayOut sees the new generation and starts
                // it over.
                Flush();
                ResetAtlas();
                Pack(w, h, bitmap.data(), w * 4, rect);
            }
            glyph.rect = rect;
            glyph.offsetX = x0;
            glyph.offsetY = y0;
        }
    }
    if (surface != nullptr) {
        SDL_FreeSurface(surface);
    }
    glyph.atlasGeneration = _atlasGeneration;
    return &glyph;
}

// Expects the target framebuffer to be bound, and returns 0 without drawing when the GL objects
// have not been made.
int UiRenderer::Draw(int targetWidth, int targetHeight) {
    _drawCalls = 0;
    _quads = 0;
    if (_program == 0) {
        return 0;
    }
    FollowLanguage();
    // Emptied only here, before any text is laid out, since LayOut and FittedSize hold references
    // into these maps while they work. Texts still in use are simply computed again.
    if (_fits.size() > kMaxFits) {
        _fits.clear();
    }
    if (_layouts.size() > kMaxFits) {
        _layouts.clear();
    }
    if (++_frames % kSweepFrames == 0) {
        for (auto it = _sprites.begin(); it != _sprites.end();) {
            if (it->second.life.expired()) {
                if (it->second.ownTexture != 0) {
                    glDeleteTextures(1, &it->second.ownTexture);
                    _state.Forget();
                }
                it = _sprites.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Order alone decides what covers what, so depth is neither tested nor written. Culling is off
    // so that a mirrored transform still shows its quads.
    _state.Enable(GL_DEPTH_TEST, false);
    _state.DepthMask(false);
    _state.Enable(GL_CULL_FACE, false);
    _state.Enable(GL_BLEND, true);
    // Alpha has its own factors so that the target's coverage adds up: half-transparent over
    // opaque gives 0.5 + 1 × 0.5 = 1. Using the colour factors for it would give 0.75.
    _state.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    _state.UseProgram(_program);
    _targetSize.Send(_uTargetSize, {static_cast<float>(targetWidth), static_cast<float>(targetHeight)});
    _state.BindVertexArray(_vao);
    _state.BindArrayBuffer(_vbo);

    CollectCanvasElements(_elements);
    for (const CanvasElement& element : _elements) {
        if (element.graphic == nullptr) {
            continue;
        }
        if (const auto* image = dynamic_cast<const Image*>(element.graphic)) {
            DrawImage(*image, element.localToScreen);
        } else if (const auto* text = dynamic_cast<const Text*>(element.graphic)) {
            DrawText(*text, element.localToScreen);
        }
    }
    // The last batch has no later texture change to push it out.
    Flush();
    _quadsLastFrame = _quads;
    return _drawCalls;
}

void UiRenderer::DrawImage(const Image& image, const glm::mat4& toScreen) {
    const glm::vec4 color = image.displayedColor();
    if (color.a <= 0.0f) {
        return;
    }
    const Rect r = image.DrawRect();
    if (r.size.x <= 0.0f || r.size.y <= 0.0f) {
        return;
    }
    const std::shared_ptr<const Sprite>& sprite = image.sprite();
    if (sprite == nullptr) {
        // White texels of the atlas tinted by the colour, so plain rectangles can share a batch
        // with glyphs and atlas sprites.
        Quad(_atlas, toScreen, r.min, r.max(), _whiteUv, color);
        return;
    }
    GLuint texture = 0;
    glm::vec4 uv;
    // Must come before any Quad of this image: it may reset the atlas, and the UVs it returns
    // belong to the atlas as it stands afterwards.
    if (!Resolve(sprite, texture, uv)) {
        return;
    }
    if (image.type() != ImageType::Sliced || !sprite->hasBorder()) {
        Quad(texture, toScreen, r.min, r.max(), uv, color);
        return;
    }
    // Nine slices: the border keeps its pixel size (shrunk evenly when the rectangle is smaller than it).
    const SpriteBorder b = sprite->border();
    // A border of 8 + 8 in a width of 12 gives 12 / 16 = 0.75, so both sides shrink to 6 and meet.
    // The lower bound of 1 avoids dividing by zero when there is no border on this axis.
    const float sx = std::min(1.0f, r.size.x / static_cast<float>(std::max(b.left + b.right, 1)));
    const float sy = std::min(1.0f, r.size.y / static_cast<float>(std::max(b.bottom + b.top, 1)));
    const float xs[4] = {r.min.x, r.min.x + static_cast<float>(b.left) * sx, r.max().x - static_cast<float>(b.right) * sx,
                         r.max().x};
    const float ys[4] = {r.min.y, r.min.y + static_cast<float>(b.bottom) * sy, r.max().y - static_cast<float>(b.top) * sy,
                         r.max().y};
    const float w = static_cast<float>(sprite->width());
    const float h = static_cast<float>(sprite->height());
    // Fractions of the sprite, mapped into its UV rectangle below. A 32 pixel sprite with borders
    // of 8 gives 0, 0.25, 0.75 and 1; drawn 100 wide from x = 0, the matching positions are 0, 8,
    // 92 and 100.
    const float us[4] = {0.0f, static_cast<float>(b.left) / w, 1.0f - static_cast<float>(b.right) / w, 1.0f};
    const float vs[4] = {0.0f, static_cast<float>(b.bottom) / h, 1.0f - static_cast<float>(b.top) / h, 1.0f};
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i) {
            // A side without a border, or a middle squeezed to nothing, has no area and gets no
            // quad.
            if (xs[i + 1] <= xs[i] || ys[j + 1] <= ys[j]) {
                continue;
            }
            const glm::vec4 part{glm::mix(uv.x, uv.z, us[i]), glm::mix(uv.y, uv.w, vs[j]), glm::mix(uv.x, uv.z, us[i + 1]),
                                 glm::mix(uv.y, uv.w, vs[j + 1])};
            Quad(texture, toScreen, {xs[i], ys[j]}, {xs[i + 1], ys[j + 1]}, part, color);
        }
    }
}

int UiRenderer::FittedSize(const Text& text, glm::vec2 box) {
    const int size = std::clamp(text.fontSize(), 1, 512);
    FitEntry& entry = _fits[&text];
    const bool bold = text.font() == "display" || text.bold();
    // A size of 0 marks an entry not yet filled. Comparing the content as well as the address also
    // covers a new text at the address of a dead one.
    if (entry.size != 0 && entry.fontSize == size && entry.bold == bold && entry.box == box &&
        entry.text == text.text()) {
        return entry.size;
    }
    // Lets FitText try sizes through Font, so that the fonts it measures are the ones kept for
    // drawing.
    struct Source : FontSource {
        UiRenderer& renderer;
        const Text& text;
        Source(UiRenderer& r, const Text& t) : renderer(r), text(t) {}
        TTF_Font* At(int pixelSize) override { return renderer.Font(text, pixelSize); }
    } source(*this, text);
    entry = {text.text(), box, size, bold, FitText(source, text.text(), box, size).size};
    return entry.size;
}

void UiRenderer::DrawText(const Text& text, const glm::mat4& toScreen) {
    const glm::vec4 color = text.displayedColor();
    if (text.text().empty() || color.a <= 0.0f || text.rectTransform() == nullptr) {
        return;
    }
    // The layout is complete before its first quad is queued, so an atlas reset during layout
    // cannot leave half of the text queued with old UVs. Colour and transform are applied here,
    // which is why changing them does not cost a new layout.
    for (const GlyphQuad& quad : LayOut(text, text.rectTransform()->rect()).quads) {
        Quad(_atlas, toScreen, quad.min, quad.max, quad.uv, color);
    }
}

const UiRenderer::TextLayout& UiRenderer::LayOut(const Text& text, const Rect& r) {
    TextLayout& layout = _layouts[&text];
    const int fontSize = std::clamp(text.fontSize(), 1, 512);
    const bool bold = text.bold();
    const int alignment = static_cast<int>(text.alignment());
    if (layout.atlasGeneration == _atlasGeneration && layout.fontSize == fontSize && layout.bold == bold &&
        layout.alignment == alignment && layout.rectMin == r.min && layout.rectSize == r.size &&
        layout.text == text.text() && layout.font == text.font()) {
        return layout;
    }
    layout.text = text.text();
    layout.font = text.font();
    layout.bold = bold;
    layout.fontSize = fontSize;
    layout.alignment = alignment;
    layout.rectMin = r.min;
    layout.rectSize = r.size;
    // A glyph that does not fit the atlas starts it afresh, which moves the glyphs placed before it: the
    // text is laid out again in the new atlas.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Recorded before the glyphs are placed so that a reset shows as a difference. If glyph 5
        // raises the generation from 7 to 8, glyphs 1 to 4 have UVs from 7, and the second pass
        // places them again under 8.
        layout.atlasGeneration = _atlasGeneration;
        LayOutGlyphs(text, r, layout.quads);
        if (layout.atlasGeneration == _atlasGeneration) {
            break;
        }
    }
    return layout;
}

// Works in the rectangle's local space with y upwards, so lines go down from `top`. Without a font
// the list stays empty, and LayOut keeps that result like any other.
void UiRenderer::LayOutGlyphs(const Text& text, const Rect& r, std::vector<GlyphQuad>& quads) {
    quads.clear();
    const std::string& s = text.text();
    const int size = FittedSize(text, r.size);
    TTF_Font* font = Font(text, size);
    if (font == nullptr) {
        return;
    }
    const uint32_t fontKey = (((text.font() == "display" || text.bold()) ? 1u : 0u) << 16) | static_cast<uint32_t>(size);
    // Lines: broken at newlines, and where a line may break before a word that would run past the rectangle.
    BreakLines(font, s, r.size.x, _lines);
    uint32_t previous = 0;

    const float lineSkip = static_cast<float>(TTF_FontLineSkip(font));
    const float block = lineSkip * static_cast<float>(_lines.size());
    const int anchor = static_cast<int>(text.alignment());
    const int column = anchor % 3; // left, centre, right
    const int row = anchor / 3;    // upper, middle, lower
    // `top` is the upper edge of the first line. Three lines of 20 centred on y = 100 make a block
    // of 60 and start at 130; aligned to the bottom they start 60 above the rectangle's lower
    // edge.
    float top = row == 0 ? r.max().y : row == 1 ? r.center().y + block * 0.5f : r.min.y + block;
    top = std::round(top);
    for (const TextLine& line : _lines) {
        float pen = column == 0 ? r.min.x : column == 1 ? r.center().x - line.width * 0.5f : r.max().x - line.width;
        // Rounded so that glyph bitmaps start on whole units; under an unscaled, pixel-aligned
        // transform they are then not blurred by filtering.
        pen = std::round(pen);
        // Kerning applies between neighbours on one line only, so the first character of a line
        // has none.
        previous = 0;
        for (size_t k = line.begin; k < line.end;) {
            const uint32_t cp = NextCodepoint(s, k);
            if (previous != 0) {
                pen += static_cast<float>(TTF_GetFontKerningSizeGlyphs32(font, previous, cp));
            }
            const Glyph* glyph = FindGlyph(font, fontKey, cp);
            if (glyph->rect.w > 0) {
                const float s0 = static_cast<float>(UiRenderer::kAtlasSize);
                const glm::vec4 uv{static_cast<float>(glyph->rect.x) / s0, static_cast<float>(glyph->rect.y) / s0,
                                   static_cast<float>(glyph->rect.x + glyph->rect.w) / s0,
                                   static_cast<float>(glyph->rect.y + glyph->rect.h) / s0};
                // With the pen at 100, `top` at 300, offsets 2 and 6 and an 8 by 16 bitmap, the
                // quad spans (102, 278) to (110, 294).
                const float left = pen + static_cast<float>(glyph->offsetX);
                const float glyphTop = top - static_cast<float>(glyph->offsetY);
                quads.push_back({{left, glyphTop - static_cast<float>(glyph->rect.h)},
                                 {left + static_cast<float>(glyph->rect.w), glyphTop},
                                 uv});
            }
            pen += static_cast<float>(glyph->advance);
            previous = cp;
        }
        top -= lineSkip;
    }
}

void UiRenderer::Quad(GLuint texture, const glm::mat4& toScreen, glm::vec2 min, glm::vec2 max, glm::vec4 uv,
                      glm::vec4 color) {
    // The flush must come before _batchTexture changes, because Flush draws the waiting quads with
    // it. The size test keeps a batch within the prepared indices.
    if (texture != _batchTexture || _vertices.size() >= static_cast<size_t>(kMaxQuads) * 4) {
        Flush();
        _batchTexture = texture;
    }
    const uint8_t c[4] = {ToByte(color.r), ToByte(color.g), ToByte(color.b), ToByte(color.a)};
    // Starts at the minimum corner and goes round the rectangle, matching both the UV order below
    // and the triangles 0, 1, 2 and 0, 2, 3.
    const glm::vec2 corners[4] = {min, {max.x, min.y}, max, {min.x, max.y}};
    const glm::vec2 uvs[4] = {{uv.x, uv.y}, {uv.z, uv.y}, {uv.z, uv.w}, {uv.x, uv.w}};
    for (int k = 0; k < 4; ++k) {
        const glm::vec4 p = toScreen * glm::vec4(corners[k], 0.0f, 1.0f);
        _vertices.push_back({p.x, p.y, uvs[k].x, uvs[k].y, c[0], c[1], c[2], c[3]});
    }
    ++_quads;
}

// Relies on the program, blending and target size that Draw has set. Does nothing when no quads
// wait, so callers need not check first.
void UiRenderer::Flush() {
    if (_vertices.empty()) {
        return;
    }
    // Sprites and glyphs are uploaded while the quads are gathered, which may bind other buffers and
    // textures in between.
    _state.BindVertexArray(_vao);
    _state.BindArrayBuffer(_vbo);
    _state.BindTexture(0, _batchTexture);
    // Gives the buffer new storage for each batch, so the driver need not wait for an earlier draw
    // that still reads the old data.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(_vertices.size() * sizeof(Vertex)), _vertices.data(),
                 GL_STREAM_DRAW);
    // Four vertices make six indices, so 100 quads are 400 vertices and 600 indices, read from the
    // start of the vertex array's index buffer.
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(_vertices.size() / 4 * 6), GL_UNSIGNED_SHORT, nullptr);
    ++_drawCalls;
    _vertices.clear();
}

} // namespace bl
