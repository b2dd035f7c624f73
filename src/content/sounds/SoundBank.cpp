#include "content/sounds/SoundBank.h"

#include "content/sounds/Sounds.h"
#include "content/sounds/Synth.h"
#include "engine/core/Log.h"

#include <functional>
#include <future>
#include <string>

namespace bl::content {

namespace {

struct Recipe {
    std::string name;
    int channels;
    std::function<std::vector<float>()> make;
};

std::vector<Recipe> Recipes() {
    using namespace sounds;
    std::vector<Recipe> recipes = {
        {"plopClip", 1, Plop},
        {"gulpClip", 1, Gulp},
    };
    for (int i = 0; i < kPleasureSoundCount; ++i) {
        recipes.push_back({"pleasureSoundClips[" + std::to_string(i) + "]", 1, [i] { return Pleasure(i); }});
    }
    const Recipe rest[] = {
        {"smashClip", 1, Smash},       {"missedClip", 1, Missed},   {"birdsClip", 1, Birds},
        {"wifeHicup", 1, WifeHiccup},  {"wifeHit", 1, WifeHit},     {"countdownClip", 1, CountdownBeep},
        {"startClip", 1, StartSound},  {"fadeInClip", 1, FadeIn},
    };
    recipes.insert(recipes.end(), std::begin(rest), std::end(rest));
    for (int i = 0; i < kScoreSoundCount; ++i) {
        recipes.push_back({"scoreSoundClips[" + std::to_string(i) + "]", 1, [i] { return ScoreSound(i); }});
    }
    recipes.push_back({SoundBank::kMenuTrack, 2, MenuTrack});
    return recipes;
}

} // namespace

const SoundBank& SoundBank::Get() {
    static const SoundBank bank;
    return bank;
}

SoundBank::SoundBank() {
    const std::vector<Recipe> recipes = Recipes();
    // The menu track takes longest; it starts first and the effects are made beside it.
    std::vector<std::future<std::vector<float>>> made;
    made.reserve(recipes.size());
    for (auto it = recipes.rbegin(); it != recipes.rend(); ++it) {
        made.push_back(std::async(std::launch::async, it->make));
    }
    _clips.resize(recipes.size());
    for (size_t i = 0; i < recipes.size(); ++i) {
        const size_t index = recipes.size() - 1 - i;
        _clips[index] = std::make_unique<AudioClip>(recipes[index].name, sounds::kSampleRate,
                                                    recipes[index].channels, made[i].get());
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
