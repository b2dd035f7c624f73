#pragma once
// A voice for the characters' small noises: a glottal buzz with breath, shaped by three formant
// resonances that can glide from vowel to vowel while the pitch and the level follow their own curves.

#include "content/sounds/Synth.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace bl::content::sounds {

/// Formant frequencies in hertz and their levels.
struct Vowel {
    float f1, f2, f3;
    float g1, g2, g3;

    static Vowel Lerp(const Vowel& a, const Vowel& b, float k);
    /// The same vowel from a shorter vocal tract (a woman's voice: formants about 17 % higher).
    Vowel Scaled(float factor) const;
};

namespace vowels {
inline constexpr Vowel kAh{730, 1090, 2440, 1.0f, 0.50f, 0.25f};
inline constexpr Vowel kOh{570, 840, 2410, 1.0f, 0.45f, 0.12f};
inline constexpr Vowel kOo{300, 870, 2240, 1.0f, 0.20f, 0.05f};
inline constexpr Vowel kEe{270, 2290, 3010, 1.0f, 0.35f, 0.25f};
// A hum: the mouth is shut and almost only the low nasal resonance sounds.
inline constexpr Vowel kMm{250, 1050, 2200, 1.0f, 0.06f, 0.02f};
} // namespace vowels

struct VoiceShape {
    float lengthSeconds = 1.0f;
    std::function<float(float)> pitchHz;
    std::function<float(float)> level;
    std::function<Vowel(float)> vowel;
    /// Share of breath noise, 0 to 1, as a function of time.
    std::function<float(float)> breath = [](float) { return 0.08f; };
    float vibratoDepth = 0.012f;
    float vibratoHz = 5.5f;
    uint64_t seed = 1;
};

std::vector<float> Voiced(const VoiceShape& shape);

} // namespace bl::content::sounds
