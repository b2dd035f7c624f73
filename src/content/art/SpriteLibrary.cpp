/*
 * Fills a library with up to one sprite per painter, then hands sprites out by name. The work is
 * cut into steps: the first fetches the painter list and the manifest, later ones take the
 * painters in order, so a caller can spread loading over several calls. A step either decodes a
 * file, painting the sprite if that fails, or paints one band of rows. The shared library and its
 * loader are built on first use, so the choice to paint everything must be made before then.
 * Sprites() completes whatever LoadSome() has left.
 */
#include "content/GeneratedAssets.h"
#include "content/art/Paint.h"
#include "content/art/Sprites.h"
#include "engine/core/JsonText.h"
#include "engine/core/Log.h"
#include "engine/core/Paths.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#ifndef __EMSCRIPTEN__
#include <stb_image.h>
#endif

namespace bl::content::art {

namespace {

#ifdef __EMSCRIPTEN__
// The browser paints every sprite and reads none, so its download carries no PNG decoder.
constexpr bool kReadsSpriteFiles = false;
#else
constexpr bool kReadsSpriteFiles = true;
#endif

// The sprite the manifest's entry describes, or nullptr with the reason in `error`.
std::shared_ptr<Sprite> Load(const std::filesystem::path& folder, const std::string& name, const nlohmann::json& entry,
                             std::string& error) {
#ifdef __EMSCRIPTEN__
    (void)folder;
    (void)name;
    (void)entry;
    error = "this build reads no sprite files";
    return nullptr;
#else
    // Missing keys default to a JSON null, which fails the type checks below, so an incomplete
    // entry gives an error message and not an exception.
    const nlohmann::json border = entry.value("border", nlohmann::json());
    if (!entry.value("file", nlohmann::json()).is_string() || !entry.value("width", nlohmann::json()).is_number_integer() ||
        !entry.value("height", nlohmann::json()).is_number_integer() || !border.is_array() || border.size() != 4 ||
        !std::all_of(border.begin(), border.end(), [](const nlohmann::json& v) { return v.is_number_integer(); })) {
        error = "malformed manifest entry " + entry.dump();
        return nullptr;
    }
    // Only a plain file name in the folder itself.
    const std::filesystem::path file(entry["file"].get<std::string>());
    // "sub/a.png" differs from its own filename "a.png" and is refused. "." and ".." equal their
    // filenames, so they need tests of their own.
    if (file.empty() || file != file.filename() || file == "." || file == "..") {
        error = "the manifest names \"" + file.string() + "\", which is not a file in " + folder.string();
        return nullptr;
    }
    const auto bytes = ReadAssetFile(folder / file, error);
    if (!bytes) {
        return nullptr;
    }
    int width = 0, height = 0, components = 0;
    // The last argument asks for four channels whatever the file holds, so the row arithmetic
    // below can count on 4 bytes a pixel.
    stbi_uc* decoded = stbi_load_from_memory(bytes->data(), static_cast<int>(bytes->size()), &width, &height,
                                             &components, 4);
    if (decoded == nullptr) {
        error = (folder / file).string() + ": " + stbi_failure_reason();
        return nullptr;
    }
    // Frees the decoded pixels on each return below, including the size mismatch.
    const std::unique_ptr<stbi_uc, void (*)(void*)> owned(decoded, stbi_image_free);
    if (width != entry["width"].get<int>() || height != entry["height"].get<int>()) {
        error = (folder / file).string() + " is " + std::to_string(width) + "x" + std::to_string(height) +
                "; the manifest says " + std::to_string(entry["width"].get<int>()) + "x" +
                std::to_string(entry["height"].get<int>());
        return nullptr;
    }
    // PNG stores the top row first; a sprite's first row is its bottom.
    const size_t row = static_cast<size_t>(width) * 4;
    // Copies whole rows in reverse: with a height of 3, row 0 here comes from decoded row 2.
    std::vector<uint8_t> rgba(row * static_cast<size_t>(height));
    for (size_t y = 0; y < static_cast<size_t>(height); ++y) {
        std::memcpy(rgba.data() + y * row, decoded + (static_cast<size_t>(height) - 1 - y) * row, row);
    }
    std::shared_ptr<Sprite> sprite = Sprite::Create(name, width, height, std::move(rgba),
                                                    SpriteBorder{border[0].get<int>(), border[1].get<int>(),
                                                                 border[2].get<int>(), border[3].get<int>()});
    if (!sprite) {
        error = "the manifest's size or border does not fit";
    }
    return sprite;
#endif
}

// Pixels painted in one band of rows: a few milliseconds of work.
constexpr int kBandPixels = 16384;
// The first band, painted before the sprite's width is known.
constexpr int kFirstBandRows = 16;

// Read when Process() first builds the shared loader; setting it after that does not change how
// the loader works.
bool s_paintEverySprite = false;

} // namespace

// Loads a library a sprite at a time: the manifest first, then each painter's sprite (its file, or
// painted when the file is missing or wrong). Where every sprite is painted, a band of rows at a time.
class SpriteLibrary::Loader {
public:
    /// Reads `folder`, or paints every sprite where `paintOnly`.
    Loader(SpriteLibrary& library, std::filesystem::path folder, bool paintOnly)
        : _library(library), _folder(std::move(folder)), _paintOnly(paintOnly || !kReadsSpriteFiles) {}

    // Before the first step the painter list is empty, so without `_started` an untouched loader
    // would count as finished.
    bool done() const { return _started && _next >= _painters.size(); }

    /// Loads the next piece; true once every sprite is in.
    bool Step() {
        // The first step loads no sprite. It returns done() so that an empty painter list ends the
        // loop at once.
        if (!_started) {
            _started = true;
            _painters = SpritePainters();
            if (!_paintOnly) {
                ReadManifest();
            }
            return done();
        }
        if (_next < _painters.size()) {
            if (!_paintOnly) {
                // A file step always moves on to the next painter, whereas a band step stays on
                // the same one until its last row is in.
                LoadSprite(_painters[_next++]);
            } else if (PaintBand(_painters[_next])) {
                ++_next;
            }
        }
        return done();
    }

private:
    // Paints the next band of rows of `painter`'s sprite; true once the sprite is whole and in.
    bool PaintBand(const SpritePainter& painter) {
        const int first = _band.rows;
        std::shared_ptr<Sprite> band;
        {
            // A sprite 256 wide gets 16384 / 256 = 64 rows a band. The max keeps progress at one
            // row or more when a sprite is wider than kBandPixels.
            const int rows = _band.width > 0 ? std::max(1, kBandPixels / _band.width) : kFirstBandRows;
            // Holds for the paint() call alone; the inner braces end it before anything else runs.
            const PaintOnlyRows only(first, first + rows);
            band = painter.paint();
        }
        // The painter runs again for each band, so it has to give the same name, size and border
        // every time. On a mismatch the sprite is dropped, and returning true lets loading go on
        // with the next one.
        if (!band || band->name() != painter.name ||
            (first > 0 && (band->width() != _band.width || band->height() != _band.height ||
                           band->border() != _band.border))) {
            Log::Error("sprites: the painter of " + painter.name + " paints something else at each band");
            _band = {};
            return true;
        }
        // The first band's sprite already has the full size, so its pixels serve as the buffer
        // that later bands fill in.
        if (first == 0) {
            _band.width = band->width();
            _band.height = band->height();
            _band.border = band->border();
            _band.rgba = band->pixels();
        }
        const size_t row = static_cast<size_t>(_band.width) * 4;
        // Repeats the row count used for painting, but must test `first`, because `_band.width`
        // has been set by now. A sprite of 256 x 256 ends its bands at rows 16, 80, 144, 208 and
        // 256.
        const int end = std::min(
            _band.height, first + (first == 0 ? kFirstBandRows : std::max(1, kBandPixels / _band.width)));
        // Takes over just this band's rows; the rest of the buffer keeps what earlier bands put
        // there.
        if (first > 0) {
            std::memcpy(_band.rgba.data() + static_cast<size_t>(first) * row,
                        band->pixels().data() + static_cast<size_t>(first) * row,
                        static_cast<size_t>(end - first) * row);
        }
        _band.rows = end;
        if (_band.rows < _band.height) {
            return false;
        }
        if (std::shared_ptr<Sprite> sprite = Sprite::Create(painter.name, _band.width, _band.height,
                                                            std::move(_band.rgba), _band.border)) {
            _library._sprites.push_back(std::move(sprite));
        }
        // Back to zero rows and zero width, which is how the next painter's first band is
        // recognised.
        _band = {};
        return true;
    }

    void ReadManifest() {
        if (const auto bytes = ReadAssetFile(_folder / kSpriteManifest, _manifestError, size_t{1} << 20)) {
            _manifest = ParseJson(*bytes);
            if (!_manifest.is_array()) {
                _manifestError = (_folder / kSpriteManifest).string() + " is not a JSON array";
            }
        }
        // Logged once for the whole manifest; LoadSprite then paints without a further message for
        // each sprite.
        if (!_manifestError.empty()) {
            Log::Error("sprites: " + _manifestError + "; every sprite is painted");
        }
    }

    void LoadSprite(const SpritePainter& painter) {
        std::shared_ptr<Sprite> sprite;
        if (_manifestError.empty()) {
            std::string error;
            // Entries that are not objects are skipped before value() is called, since it throws
            // on them. If a name occurs twice, the first entry wins.
            const auto entry = std::find_if(_manifest.begin(), _manifest.end(), [&](const nlohmann::json& e) {
                return e.is_object() && e.value("name", std::string()) == painter.name;
            });
            if (entry == _manifest.end()) {
                error = "no entry in " + (_folder / kSpriteManifest).string();
            } else {
                sprite = Load(_folder, painter.name, *entry, error);
            }
            if (!sprite) {
                Log::Error("sprites: " + painter.name + ": " + error + "; painting it");
            }
        }
        if (!sprite) {
            // No row limit is set here, so the sprite is painted whole within this one step.
            sprite = painter.paint();
            ++_library._painted;
        }
        if (sprite) {
            _library._sprites.push_back(std::move(sprite));
        }
    }

    // Held by reference, so the library must stay where it is until loading has ended.
    SpriteLibrary& _library;
    std::filesystem::path _folder;
    std::vector<SpritePainter> _painters;
    size_t _next = 0;
    bool _started = false;
    bool _paintOnly = false;
    // The sprite being painted band by band.
    struct Band {
        int width = 0;
        int height = 0;
        SpriteBorder border;
        std::vector<uint8_t> rgba;
        int rows = 0; // painted so far, from the bottom
    } _band;
    nlohmann::json _manifest;
    // Empty means the manifest can be used; LoadSprite decides by this alone.
    std::string _manifestError;
};

SpriteLibrary::SpriteLibrary(const std::filesystem::path& folder) {
    Loader loader(*this, folder, false);
    while (!loader.Step()) {
    }
}

// The loader refers to the local library, so all steps finish before the library is returned.
SpriteLibrary SpriteLibrary::PaintedInBands() {
    SpriteLibrary library;
    Loader loader(library, {}, true);
    while (!loader.Step()) {
    }
    return library;
}

// The library is declared before the loader because the loader keeps a reference to it. Both are
// built once, on the first call, and later calls return the same pair.
SpriteLibrary::Loader& SpriteLibrary::Process(SpriteLibrary*& library) {
    static SpriteLibrary s_library;
    static Loader s_loader(s_library,
                           s_paintEverySprite ? std::filesystem::path() : AssetDir() / kSpriteFolder,
                           s_paintEverySprite);
    library = &s_library;
    return s_loader;
}

void SpriteLibrary::PaintEverySprite() {
    s_paintEverySprite = true;
}

bool SpriteLibrary::PaintsEverySprite() {
    return s_paintEverySprite;
}

// The clock is checked after a step, so each call on an unfinished library makes some progress,
// even with a budget of 0, and can overrun by the length of one step.
bool SpriteLibrary::LoadSome(double budgetSeconds) {
    SpriteLibrary* library = nullptr;
    Loader& loader = Process(library);
    if (loader.done()) {
        return true;
    }
    const auto start = std::chrono::steady_clock::now();
    while (!loader.Step()) {
        if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >=
            budgetSeconds) {
            return false;
        }
    }
    return true;
}

// Compares names one by one. An unknown name, or a sprite that failed to load, is logged and gives
// nullptr.
std::shared_ptr<const Sprite> SpriteLibrary::Get(std::string_view name) const {
    for (const auto& sprite : _sprites) {
        if (sprite->name() == name) {
            return sprite;
        }
    }
    Log::Error("sprites: no sprite '" + std::string(name) + "'");
    return nullptr;
}

// With an infinite budget this blocks until the last sprite is in; once that is so, LoadSome
// returns straight away.
const SpriteLibrary& Sprites() {
    SpriteLibrary::LoadSome(std::numeric_limits<double>::infinity());
    SpriteLibrary* library = nullptr;
    SpriteLibrary::Process(library);
    return *library;
}

} // namespace bl::content::art
