/*
 * Builds a voice sample by sample: a saw wave, softened and mixed with filtered noise, feeds three
 * parallel band-passes whose weighted sum is scaled by the level curve. The shape's pitch, level,
 * vowel and breath functions must all be set, since calling an empty one throws.
 */
#include "content/sounds/Voice.h"

#include <algorithm>

namespace bl::content::sounds {

Vowel Vowel::Lerp(const Vowel& a, const Vowel& b, float k) {
    // Clamping lets a glide run past its end and rest on the last vowel.
    k = std::clamp(k, 0.0f, 1.0f);
    auto mix = [k](float x, float y) { return x + (y - x) * k; };
    return {mix(a.f1, b.f1), mix(a.f2, b.f2), mix(a.f3, b.f3), mix(a.g1, b.g1), mix(a.g2, b.g2), mix(a.g3, b.g3)};
}

Vowel Vowel::Scaled(float factor) const {
    return {f1 * factor, f2 * factor, f3 * factor, g1, g2, g3};
}

std::vector<float> Voiced(const VoiceShape& shape) {
    std::vector<float> out(Frames(shape.lengthSeconds));
    Rng rng(shape.seed);
    Oscillator glottis;
    Oscillator vibrato;
    // A saw falls 6 dB per octave; the pole makes it nearer the 12 dB of a real glottis.
    OnePole tilt(700.0f);
    Biquad breathColour;
    breathColour.HighPass(900.0f);
    Biquad formants[3];
    OnePole jitter(30.0f);
    for (size_t i = 0; i < out.size(); ++i) {
        const float t = static_cast<float>(i) / kSampleRate;
        // Retuning every 32 samples, about 0.7 ms, saves trigonometry while glides stay smooth.
        // Index 0 qualifies, so the filters are tuned before their first sample.
        if (i % 32 == 0) {
            const Vowel v = shape.vowel(t);
            // Bandwidths widen with frequency, as a real tract's do.
            formants[0].BandPass(v.f1, v.f1 / 90.0f);
            formants[1].BandPass(v.f2, v.f2 / 110.0f);
            formants[2].BandPass(v.f3, v.f3 / 170.0f);
        }
        const Vowel v = shape.vowel(t);
        // Smoothed noise drifts the pitch slightly on top of the regular vibrato.
        const float wobble = 1.0f + shape.vibratoDepth * vibrato.Sine(shape.vibratoHz) +
                             0.004f * jitter.Process(rng.Bipolar());
        const float buzz = tilt.Process(glottis.Saw(shape.pitchHz(t) * wobble)) * 4.0f;
        const float air = shape.breath(t);
        const float source = buzz * (1.0f - air) + breathColour.Process(rng.Bipolar()) * air * 0.6f;
        const float sound =
            v.g1 * formants[0].Process(source) + v.g2 * formants[1].Process(source) + v.g3 * formants[2].Process(source);
        out[i] = sound * shape.level(t);
    }
    return out;
}

} // namespace bl::content::sounds
