#include "content/sounds/SoundBank.h"

#include "content/GeneratedAssets.h"
#include "content/sounds/Sounds.h"
#include "content/sounds/Synth.h"
#include "engine/audio/OggVorbis.h"
#include "engine/core/Log.h"
#include "engine/core/Paths.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>

namespace bl::content {

namespace {

struct Shipped {
    std::string file;
    int channels = 0;
    int rate = 0;
    size_t frames = 0;
};

// The manifest's entries by clip name; empty, with the reason in `error`, when it cannot be read.
std::vector<std::pair<std::string, Shipped>> ReadManifest(const std::filesystem::path& folder, std::string& error) {
    std::vector<std::pair<std::string, Shipped>> entries;
    const auto bytes = ReadAssetFile(folder / kSoundManifest, error, size_t{1} << 20);
    if (!bytes) {
        return entries;
    }
    const nlohmann::json manifest = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
    if (!manifest.is_array()) {
        error = (folder / kSoundManifest).string() + " is not a JSON array";
        return entries;
    }
    for (const nlohmann::json& entry : manifest) {
        if (!entry.is_object() || !entry.value("name", nlohmann::json()).is_string() ||
            !entry.value("file", nlohmann::json()).is_string() ||
            !entry.value("channels", nlohmann::json()).is_number_integer() ||
            !entry.value("rate", nlohmann::json()).is_number_integer() ||
            !entry.value("frames", nlohmann::json()).is_number_unsigned()) {
            error = (folder / kSoundManifest).string() + " has a malformed entry: " + entry.dump();
            entries.clear();
            return entries;
        }
        entries.emplace_back(entry["name"].get<std::string>(),
                             Shipped{entry["file"].get<std::string>(), entry["channels"].get<int>(),
                                     entry["rate"].get<int>(), entry["frames"].get<size_t>()});
    }
    return entries;
}

// The shipped clip, or nullptr with the reason in `error`.
std::unique_ptr<AudioClip> Load(const std::filesystem::path& folder, const sounds::SoundRecipe& recipe,
                                const Shipped& shipped, std::string& error) {
    // Only a plain file name in the folder itself.
    const std::filesystem::path name(shipped.file);
    if (name.empty() || name != name.filename() || name == "." || name == "..") {
        error = "the manifest names \"" + shipped.file + "\", which is not a file in " + folder.string();
        return nullptr;
    }
    const auto bytes = ReadAssetFile(folder / name, error);
    if (!bytes) {
        return nullptr;
    }
    std::unique_ptr<AudioClip> clip = DecodeOggVorbis(recipe.name, *bytes, error);
    if (!clip) {
        error = (folder / name).string() + ": " + error;
        return nullptr;
    }
    if (clip->channels() != recipe.channels || clip->frequency() != sounds::kSampleRate ||
        clip->channels() != shipped.channels || clip->frequency() != shipped.rate || clip->frames() != shipped.frames) {
        error = (folder / name).string() + " holds " + std::to_string(clip->frames()) + " frames of " +
                std::to_string(clip->channels()) + " channels at " + std::to_string(clip->frequency()) +
                " Hz; expected " + std::to_string(shipped.frames) + " of " + std::to_string(recipe.channels) +
                " at " + std::to_string(sounds::kSampleRate);
        return nullptr;
    }
    return clip;
}

} // namespace

const SoundBank& SoundBank::Get() {
    static const SoundBank bank(AssetDir() / kSoundFolder);
    return bank;
}

SoundBank::SoundBank(const std::filesystem::path& folder) {
    std::string manifestError;
    const auto manifest = ReadManifest(folder, manifestError);
    if (!manifestError.empty()) {
        Log::Error("SoundBank: " + manifestError + "; every clip is synthesised");
    }
    for (const sounds::SoundRecipe& recipe : sounds::SoundRecipes()) {
        std::unique_ptr<AudioClip> clip;
        if (manifestError.empty()) {
            std::string error;
            const auto entry = std::find_if(manifest.begin(), manifest.end(),
                                            [&](const auto& e) { return e.first == recipe.name; });
            if (entry == manifest.end()) {
                error = "no entry in " + (folder / kSoundManifest).string();
            } else {
                clip = Load(folder, recipe, entry->second, error);
            }
            if (!clip) {
                Log::Error("SoundBank: " + recipe.name + ": " + error + "; synthesising it");
            }
        }
        if (!clip) {
            clip = std::make_unique<AudioClip>(recipe.name, sounds::kSampleRate, recipe.channels, recipe.make());
            ++_synthesised;
        }
        _clips.push_back(std::move(clip));
    }
}

const AudioClip* SoundBank::Clip(std::string_view field) const {
    for (const auto& clip : _clips) {
        if (clip->name() == field) {
            return clip.get();
        }
    }
    Log::Error("SoundBank: no clip for field \"" + std::string(field) + "\"");
    return nullptr;
}

std::vector<const AudioClip*> SoundBank::Array(std::string_view field) const {
    std::vector<const AudioClip*> elements;
    const std::string prefix = std::string(field) + "[";
    for (const auto& clip : _clips) {
        if (clip->name().starts_with(prefix)) {
            elements.push_back(clip.get());
        }
    }
    if (elements.empty()) {
        Log::Error("SoundBank: no clips for array field \"" + std::string(field) + "\"");
    }
    return elements;
}

} // namespace bl::content
