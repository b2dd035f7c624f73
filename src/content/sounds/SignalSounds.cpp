// The signals of a level: the countdown's beeps and its start, the swell before each result image, and
// the five closing sounds of a result, from the sad trombone of a failure to the captain's fanfare.

#include "content/sounds/Sounds.h"
#include "content/sounds/Synth.h"

#include <algorithm>

namespace bl::content::sounds {

namespace {

constexpr float kPeak = 0.89f;  // −1 dBFS

float TimeOf(size_t frame) {
    return static_cast<float>(frame) / kSampleRate;
}

std::vector<float> Finish(std::vector<float> samples, float fadeOut) {
    FadeEdges(samples, 0.001f, fadeOut);
    Normalize(samples, kPeak);
    return samples;
}

struct BrassStyle {
    float brightness = 6.0f;
    // Cents below the note that each note starts from, as a player's lip finds it.
    float scoopCents = 0.0f;
    float vibratoCents = 0.0f;
    float wahDepth = 0.0f;
};

// A brass note: two slightly detuned saws through a low-pass that opens with the attack.
void AddBrass(std::vector<float>& out, float start, float midi, float length, float gain,
              const BrassStyle& style = {}) {
    Oscillator a, b(0.3f);
    Oscillator vibrato;
    Biquad tone;
    const float hz = NoteHz(midi);
    const size_t first = Frames(start);
    const float release = 0.12f;
    for (size_t i = 0; i < Frames(length + release) && first + i < out.size(); ++i) {
        const float t = TimeOf(i);
        const float level = Adsr(t, 0.03f, 0.12f, 0.75f, release, length);
        // Vibrato comes in only after the note has settled.
        const float settle = std::clamp((t - 0.25f) / 0.2f, 0.0f, 1.0f);
        const float lfo = vibrato.Sine(5.0f);
        const float cents = -style.scoopCents * std::exp(-t / 0.04f) + style.vibratoCents * settle * lfo;
        const float f = hz * std::exp2(cents / 1200.0f);
        if (i % 16 == 0) {
            const float wah = 1.0f - style.wahDepth * settle * (0.5f + 0.5f * lfo);
            tone.LowPass(f * (1.2f + style.brightness * level * wah), 0.9f);
        }
        out[first + i] += tone.Process(a.Saw(f * 1.003f) + b.Saw(f * 0.997f)) * level * gain;
    }
}

// A struck bell: a few inharmonic partials, the higher dying sooner.
void AddBell(std::vector<float>& out, float start, float midi, float gain, float tau = 0.6f) {
    static constexpr float ratios[] = {1.0f, 2.0f, 2.76f, 5.4f};
    static constexpr float levels[] = {1.0f, 0.5f, 0.35f, 0.15f};
    const float hz = NoteHz(midi);
    const size_t first = Frames(start);
    for (int p = 0; p < 4; ++p) {
        Oscillator partial;
        const float partialTau = tau / (1.0f + static_cast<float>(p));
        for (size_t i = 0; i < Frames(partialTau * 7.0f) && first + i < out.size(); ++i) {
            out[first + i] += partial.Sine(hz * ratios[p]) * Strike(TimeOf(i), 0.001f, partialTau) * levels[p] * gain;
        }
    }
}

// A beep: a sine with a touch of its third harmonic, on and off without clicks.
std::vector<float> Beep(float hz, float length, float decayTau) {
    std::vector<float> out(Frames(length + 0.05f));
    Oscillator fundamental, third;
    for (size_t i = 0; i < out.size(); ++i) {
        const float t = TimeOf(i);
        const float level = Adsr(t, 0.004f, 0.0f, 1.0f, 0.04f, length) * std::exp(-t / decayTau);
        out[i] = (fundamental.Sine(hz) + 0.18f * third.Sine(hz * 3.0f)) * level;
    }
    return out;
}

} // namespace

std::vector<float> CountdownBeep() {
    return Finish(Beep(880.0f, 0.16f, 2.0f), 0.01f);
}

std::vector<float> StartSound() {
    // An octave above the countdown and four times as long: go!
    std::vector<float> out = Beep(1760.0f, 0.6f, 0.9f);
    const std::vector<float> under = Beep(880.0f, 0.6f, 0.6f);
    MixInto(out, under, 0, 0.35f);
    return Finish(std::move(out), 0.01f);
}

std::vector<float> FadeIn() {
    std::vector<float> out(Frames(0.8));
    Rng rng(81);
    Biquad air;
    Oscillator shimmer;
    for (size_t i = 0; i < out.size(); ++i) {
        const float t = TimeOf(i);
        const float k = std::min(t / 0.62f, 1.0f);
        if (i % 32 == 0) {
            air.BandPass(400.0f * std::pow(11.0f, k), 3.0f);
        }
        // Swells towards the moment the image appears, then lets go.
        const float level = t < 0.62f ? k * k : std::max(0.0f, 1.0f - (t - 0.62f) / 0.16f);
        const float tone = shimmer.Sine(600.0f * std::pow(4.0f, k));
        out[i] = (air.Process(rng.Bipolar()) + 0.12f * tone) * level;
    }
    return Finish(std::move(out), 0.02f);
}

std::vector<float> ScoreSound(int index) {
    std::vector<float> out;
    switch (index) {
    case 0: {  // Failure: a sad trombone, "wah, wah, wah, waaah".
        out.assign(Frames(2.9), 0.0f);
        const BrassStyle sad{3.0f, 40.0f, 0.0f, 0.0f};
        const BrassStyle last{3.0f, 40.0f, 35.0f, 0.6f};
        AddBrass(out, 0.0f, 55, 0.36f, 1.0f, sad);
        AddBrass(out, 0.45f, 54, 0.36f, 1.0f, sad);
        AddBrass(out, 0.9f, 53, 0.36f, 1.0f, sad);
        AddBrass(out, 1.35f, 52, 1.35f, 1.0f, last);
        return Finish(std::move(out), 0.15f);
    }
    case 1: {  // Rank 1: a modest "ta-da".
        out.assign(Frames(1.2), 0.0f);
        AddBrass(out, 0.0f, 72, 0.12f, 0.8f);
        AddBrass(out, 0.16f, 79, 0.6f, 1.0f);
        AddBell(out, 0.16f, 91, 0.35f);
        return Finish(std::move(out), 0.1f);
    }
    case 2: {  // Rank 2: up the chord and onto the octave.
        out.assign(Frames(1.45), 0.0f);
        const float notes[] = {72, 76, 79};
        for (int n = 0; n < 3; ++n) {
            AddBrass(out, 0.13f * static_cast<float>(n), notes[n], 0.1f, 0.8f);
        }
        AddBrass(out, 0.39f, 84, 0.7f, 1.0f);
        AddBell(out, 0.39f, 96, 0.35f);
        return Finish(std::move(out), 0.1f);
    }
    case 3: {  // Rank 3: the run up, then the whole chord held.
        out.assign(Frames(1.9), 0.0f);
        const float notes[] = {72, 76, 79, 84};
        for (int n = 0; n < 4; ++n) {
            AddBrass(out, 0.11f * static_cast<float>(n), notes[n], 0.09f, 0.8f);
            AddBell(out, 0.44f + 0.07f * static_cast<float>(n), notes[n] + 12.0f, 0.25f);
        }
        for (const float note : notes) {
            AddBrass(out, 0.44f, note, 1.0f, 0.55f);
        }
        return Finish(std::move(out), 0.15f);
    }
    default: {  // Rank 4, the top: a fanfare with a cymbal and the bells running up.
        out.assign(Frames(2.7), 0.0f);
        const BrassStyle bold{8.0f, 0.0f, 12.0f, 0.0f};
        AddBrass(out, 0.0f, 67, 0.07f, 0.8f, bold);
        AddBrass(out, 0.1f, 67, 0.07f, 0.8f, bold);
        AddBrass(out, 0.2f, 67, 0.07f, 0.8f, bold);
        AddBrass(out, 0.3f, 72, 0.22f, 0.9f, bold);
        AddBrass(out, 0.56f, 76, 0.12f, 0.9f, bold);
        const float chord[] = {60, 67, 72, 76, 79};
        for (const float note : chord) {
            AddBrass(out, 0.72f, note, 1.4f, 0.5f, bold);
        }
        const float sparkle[] = {84, 88, 91, 96};
        for (int n = 0; n < 4; ++n) {
            AddBell(out, 0.72f + 0.09f * static_cast<float>(n), sparkle[n], 0.3f, 0.8f);
        }
        Rng rng(91);
        Biquad sizzle;
        sizzle.HighPass(5000.0f);
        for (size_t i = Frames(0.72); i < out.size(); ++i) {
            out[i] += 0.35f * sizzle.Process(rng.Bipolar()) * Strike(TimeOf(i) - 0.72f, 0.01f, 0.5f);
        }
        return Finish(std::move(out), 0.2f);
    }
    }
}

} // namespace bl::content::sounds
