#include "content/GeneratedAssets.h"
#include "content/art/Sprites.h"
#include "engine/core/Log.h"
#include "engine/core/Paths.h"

#include <algorithm>
#include <cstring>
#include <nlohmann/json.hpp>
#include <stb_image.h>

namespace bl::content::art {

namespace {

// The sprite the manifest's entry describes, or nullptr with the reason in `error`.
std::shared_ptr<Sprite> Load(const std::filesystem::path& folder, const std::string& name, const nlohmann::json& entry,
                             std::string& error) {
    const nlohmann::json border = entry.value("border", nlohmann::json());
    if (!entry.value("file", nlohmann::json()).is_string() || !entry.value("width", nlohmann::json()).is_number_integer() ||
        !entry.value("height", nlohmann::json()).is_number_integer() || !border.is_array() || border.size() != 4 ||
        !std::all_of(border.begin(), border.end(), [](const nlohmann::json& v) { return v.is_number_integer(); })) {
        error = "malformed manifest entry " + entry.dump();
        return nullptr;
    }
    // Only a plain file name in the folder itself.
    const std::filesystem::path file(entry["file"].get<std::string>());
    if (file.empty() || file != file.filename() || file == "." || file == "..") {
        error = "the manifest names \"" + file.string() + "\", which is not a file in " + folder.string();
        return nullptr;
    }
    const auto bytes = ReadAssetFile(folder / file, error);
    if (!bytes) {
        return nullptr;
    }
    int width = 0, height = 0, components = 0;
    stbi_uc* decoded = stbi_load_from_memory(bytes->data(), static_cast<int>(bytes->size()), &width, &height,
                                             &components, 4);
    if (decoded == nullptr) {
        error = (folder / file).string() + ": " + stbi_failure_reason();
        return nullptr;
    }
    const std::unique_ptr<stbi_uc, void (*)(void*)> owned(decoded, stbi_image_free);
    if (width != entry["width"].get<int>() || height != entry["height"].get<int>()) {
        error = (folder / file).string() + " is " + std::to_string(width) + "x" + std::to_string(height) +
                "; the manifest says " + std::to_string(entry["width"].get<int>()) + "x" +
                std::to_string(entry["height"].get<int>());
        return nullptr;
    }
    // PNG stores the top row first; a sprite's first row is its bottom.
    const size_t row = static_cast<size_t>(width) * 4;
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
}

} // namespace

SpriteLibrary::SpriteLibrary(const std::filesystem::path& folder) {
    std::string manifestError;
    nlohmann::json manifest;
    if (const auto bytes = ReadAssetFile(folder / kSpriteManifest, manifestError, size_t{1} << 20)) {
        manifest = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
        if (!manifest.is_array()) {
            manifestError = (folder / kSpriteManifest).string() + " is not a JSON array";
        }
    }
    if (!manifestError.empty()) {
        Log::Error("sprites: " + manifestError + "; every sprite is painted");
    }
    for (const SpritePainter& painter : SpritePainters()) {
        std::shared_ptr<Sprite> sprite;
        if (manifestError.empty()) {
            std::string error;
            const auto entry = std::find_if(manifest.begin(), manifest.end(), [&](const nlohmann::json& e) {
                return e.is_object() && e.value("name", std::string()) == painter.name;
            });
            if (entry == manifest.end()) {
                error = "no entry in " + (folder / kSpriteManifest).string();
            } else {
                sprite = Load(folder, painter.name, *entry, error);
            }
            if (!sprite) {
                Log::Error("sprites: " + painter.name + ": " + error + "; painting it");
            }
        }
        if (!sprite) {
            sprite = painter.paint();
            ++_painted;
        }
        if (sprite) {
            _sprites.push_back(std::move(sprite));
        }
    }
}

std::shared_ptr<const Sprite> SpriteLibrary::Get(std::string_view name) const {
    for (const auto& sprite : _sprites) {
        if (sprite->name() == name) {
            return sprite;
        }
    }
    Log::Error("sprites: no sprite '" + std::string(name) + "'");
    return nullptr;
}

const SpriteLibrary& Sprites() {
    static const SpriteLibrary library(AssetDir() / kSpriteFolder);
    return library;
}

} // namespace bl::content::art
