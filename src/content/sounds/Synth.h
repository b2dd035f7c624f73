#pragma once
// The small synthesiser the game's sounds are made with: oscillators, noise, envelopes, filters, a
// reverb and the finishing steps. Everything is deterministic (noise comes from its own seeded
// generator), so a clip is the same on every run and every machine. Mono buffers are plain float
// vectors at kSampleRate; stereo buffers interleave left and right. Any thread; no shared state.

#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

namespace bl::content::sounds {

inline constexpr int kSampleRate = 44100;
inline constexpr float kPi = 3.14159265358979f;
inline constexpr float kTwoPi = 2.0f * kPi;

/// Sample frames in `seconds`, rounded to the nearest frame.
inline size_t Frames(double seconds) {
    return static_cast<size_t>(std::lround(seconds * kSampleRate));
}
/// Equal-tempered frequency of a MIDI note (69 = A4 = 440 Hz); fractional notes bend.
inline float NoteHz(float midi) {
    return 440.0f * std::exp2((midi - 69.0f) / 12.0f);
}

/// A seeded xorshift generator for noise and for the small random choices of a sound.
class Rng {
public:
    explicit Rng(uint64_t seed) : _state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    /// In [0, 1).
    float Uniform();
    /// In [−1, 1).
    float Bipolar() { return Uniform() * 2.0f - 1.0f; }
    float Range(float lo, float hi) { return lo + (hi - lo) * Uniform(); }

private:
    uint64_t _state;
};

/// A phase accumulator with band-limited waveforms (polyBLEP corrections at the steps).
class Oscillator {
public:
    explicit Oscillator(float startPhase = 0.0f) : _phase(startPhase) {}
    float Sine(float hz) { return std::sin(kTwoPi * Advance(hz)); }
    float Saw(float hz);
    /// `width` is the high part of the cycle, 0 to 1.
    float Pulse(float hz, float width = 0.5f);
    float Triangle(float hz);

private:
    float Advance(float hz);
    float _phase;
    float _step = 0.0f;
};

/// A biquad filter of the usual cookbook shapes; coefficients can be changed while it runs.
class Biquad {
public:
    void LowPass(float hz, float q = 0.7071f);
    void HighPass(float hz, float q = 0.7071f);
    /// Peak gain 0 dB at `hz`.
    void BandPass(float hz, float q);
    float Process(float x);

private:
    void Set(double b0, double b1, double b2, double a0, double a1, double a2);
    float _b0 = 1, _b1 = 0, _b2 = 0, _a1 = 0, _a2 = 0;
    float _z1 = 0, _z2 = 0;
};

/// A one-pole smoother / low-pass.
class OnePole {
public:
    explicit OnePole(float hz) { SetCutoff(hz); }
    void SetCutoff(float hz) { _a = 1.0f - std::exp(-kTwoPi * hz / kSampleRate); }
    float Process(float x) { return _y += _a * (x - _y); }

private:
    float _a = 1.0f;
    float _y = 0.0f;
};

/// Attack–decay–sustain–release level at `t` seconds of a note held for `held` seconds.
float Adsr(float t, float attack, float decay, float sustain, float release, float held);
/// A fast rise to 1 over `attack`, then exponential decay with time constant `tau`.
float Strike(float t, float attack, float tau);
/// 0 at both ends, 1 in the middle: a raised-cosine bump over [0, length].
float Bell(float t, float length);
/// Linear interpolation between key points (time, value), held flat outside them.
float Curve(float t, std::span<const float> times, std::span<const float> values);

/// A small room: four damped combs and two all-passes (mono in, stereo out, added to `stereo`).
class Reverb {
public:
    explicit Reverb(float roomSize = 0.7f, float damping = 0.4f);
    /// Adds `wet` × the reverberated `mono` into the interleaved `stereo`, which must be as long.
    void Process(std::span<const float> mono, std::span<float> stereo, float wet);

private:
    struct Line {
        std::vector<float> buffer;
        size_t index = 0;
        float store = 0.0f;
    };
    float Comb(Line& line, float x);
    static float AllPass(Line& line, float x);
    Line _combs[8];
    Line _allPasses[4];
    float _feedback;
    float _damping;
};

/// Scales so that the largest magnitude is `peak` (a silent buffer stays silent).
void Normalize(std::span<float> samples, float peak);
/// Short linear fades at both ends, so no clip starts or stops with a click.
void FadeEdges(std::span<float> mono, float inSeconds, float outSeconds);

/// Adds `source` into `target` from frame `at`, scaled by `gain`; what would fall past the end is cut.
void MixInto(std::vector<float>& target, std::span<const float> source, size_t at, float gain = 1.0f);

} // namespace bl::content::sounds
