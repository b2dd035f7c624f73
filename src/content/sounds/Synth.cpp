/*
 * Turns times, frequencies and random states into samples, one call per sample for the generators
 * and filters, and whole buffers for the reverb and the finishing steps. Oscillators, filters and
 * reverb lines carry their state from call to call, so each sound or voice needs its own instance
 * and must feed it samples in order. The envelopes are pure functions of time and can be evaluated
 * in any order.
 */
#include "content/sounds/Synth.h"

#include <algorithm>

namespace bl::content::sounds {

float Rng::Uniform() {
    // The state must never be zero, since the shifts would keep it there; seed 0 starts at 1. The
    // final shift leaves 24 bits, which a float holds exactly, so the largest result is (2^24 - 1)
    // / 2^24, still below 1.
    _state ^= _state >> 12;
    _state ^= _state << 25;
    _state ^= _state >> 27;
    const uint64_t bits = (_state * 0x2545F4914F6CDD1Dull) >> 40;
    return static_cast<float>(bits) / static_cast<float>(1ull << 24);
}

namespace {

// The correction that removes most of the aliasing of a unit step at phase 0.
float PolyBlep(float t, float dt) {
    // A stopped oscillator has a zero step, which would divide by zero below.
    if (dt <= 0.0f) {
        return 0.0f;
    }
    // Only the samples within one step of the jump are bent. At t = 0 this gives -1, so a saw
    // there yields 2 * 0 - 1 + 1 = 0, the middle of its jump.
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0f;
    }
    if (t > 1.0f - dt) {
        t = (t - 1.0f) / dt;
        return t * t + t + t + 1.0f;
    }
    return 0.0f;
}

} // namespace

float Oscillator::Advance(float hz) {
    // Returns the phase from before the step, so the first sample plays the start phase. The step
    // is kept for PolyBlep, which is why the waveforms call this first. A negative frequency holds
    // the phase still.
    const float phase = _phase;
    _step = std::clamp(hz / kSampleRate, 0.0f, 0.5f);
    _phase += _step;
    _phase -= std::floor(_phase);
    return phase;
}

float Oscillator::Saw(float hz) {
    const float t = Advance(hz);
    return 2.0f * t - 1.0f - PolyBlep(t, _step);
}

float Oscillator::Pulse(float hz, float width) {
    const float t = Advance(hz);
    width = std::clamp(width, 0.05f, 0.95f);
    float value = t < width ? 1.0f : -1.0f;
    value += PolyBlep(t, _step);
    // Phase counted from the falling edge and wrapped into one cycle: t = 0.2 with width 0.5 gives
    // -0.3, then 0.7.
    float falling = t - width;
    falling -= std::floor(falling);
    value -= PolyBlep(falling, _step);
    return value;
}

float Oscillator::Triangle(float hz) {
    // Few and weak overtones: the naive shape aliases little.
    const float t = Advance(hz);
    return 4.0f * std::abs(t - 0.5f) - 1.0f;
}

void Biquad::Set(double b0, double b1, double b2, double a0, double a1, double a2) {
    // Dividing by a0 here spares Process a division. The delay state is left alone, so a running
    // filter can be retuned without a restart.
    _b0 = static_cast<float>(b0 / a0);
    _b1 = static_cast<float>(b1 / a0);
    _b2 = static_cast<float>(b2 / a0);
    _a1 = static_cast<float>(a1 / a0);
    _a2 = static_cast<float>(a2 / a0);
}

namespace {
struct Angles {
    double cosw, alpha;
};
Angles AnglesOf(float hz, float q) {
    // The cutoff is held between 10 Hz and 19845 Hz, below half the sample rate, and q at 0.05 or
    // more, which keeps the division finite.
    const double w = 2.0 * 3.141592653589793 * std::clamp(static_cast<double>(hz), 10.0, kSampleRate * 0.45) /
                     kSampleRate;
    return {std::cos(w), std::sin(w) / (2.0 * std::max(q, 0.05f))};
}
} // namespace

void Biquad::LowPass(float hz, float q) {
    const auto [c, a] = AnglesOf(hz, q);
    Set((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + a, -2 * c, 1 - a);
}

void Biquad::HighPass(float hz, float q) {
    const auto [c, a] = AnglesOf(hz, q);
    Set((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + a, -2 * c, 1 - a);
}

void Biquad::BandPass(float hz, float q) {
    const auto [c, a] = AnglesOf(hz, q);
    Set(a, 0, -a, 1 + a, -2 * c, 1 - a);
}

float Biquad::Process(float x) {
    // Transposed direct form II.
    const float y = _b0 * x + _z1;
    // Needs the previous _z2, so it must come before the line that overwrites it.
    _z1 = _b1 * x - _a1 * y + _z2;
    _z2 = _b2 * x - _a2 * y;
    return y;
}

float Adsr(float t, float attack, float decay, float sustain, float release, float held) {
    if (t < 0.0f) {
        return 0.0f;
    }
    auto level = [&](float at) {
        if (at < attack) {
            return at / attack;
        }
        if (at < attack + decay) {
            return 1.0f - (1.0f - sustain) * (at - attack) / decay;
        }
        return sustain;
    };
    if (t < held) {
        return level(t);
    }
    const float fromRelease = t - held;
    // The release falls from the level reached when the note ended, not from sustain. With attack
    // 0.1 and held 0.05 it starts at 0.5, so a short note does not jump.
    return fromRelease >= release ? 0.0f : level(held) * (1.0f - fromRelease / release);
}

float Strike(float t, float attack, float tau) {
    if (t < 0.0f) {
        return 0.0f;
    }
    if (t < attack) {
        return t / attack;
    }
    return std::exp(-(t - attack) / tau);
}

float Bell(float t, float length) {
    if (t <= 0.0f || t >= length) {
        return 0.0f;
    }
    return 0.5f - 0.5f * std::cos(kTwoPi * t / length);
}

float Curve(float t, std::span<const float> times, std::span<const float> values) {
    // Needs at least one key, times in ascending order and a value for each. Two equal times make
    // a step: the interval between them is never chosen, so its zero length never divides.
    if (t <= times.front()) {
        return values.front();
    }
    for (size_t i = 1; i < times.size(); ++i) {
        if (t < times[i]) {
            const float f = (t - times[i - 1]) / (times[i] - times[i - 1]);
            return values[i - 1] + (values[i] - values[i - 1]) * f;
        }
    }
    return values.back();
}

// A room size from 0 to 1 gives feedback from 0.7 to 0.98; it must stay below 1 for the tail to
// die away.
Reverb::Reverb(float roomSize, float damping) : _feedback(0.7f + 0.28f * roomSize), _damping(damping) {
    // The usual tunings at 44.1 kHz; the right channel is spread by 23 samples.
    const size_t combs[4] = {1116, 1188, 1277, 1356};
    const size_t allPasses[2] = {556, 441};
    for (int side = 0; side < 2; ++side) {
        const size_t spread = side == 0 ? 0 : 23;
        for (int i = 0; i < 4; ++i) {
            _combs[side * 4 + i].buffer.assign(combs[i] + spread, 0.0f);
        }
        for (int i = 0; i < 2; ++i) {
            _allPasses[side * 2 + i].buffer.assign(allPasses[i] + spread, 0.0f);
        }
    }
}

float Reverb::Comb(Line& line, float x) {
    const float out = line.buffer[line.index];
    // The low-pass sits inside the feedback loop, so high frequencies lose more on each pass than
    // low ones.
    line.store = out * (1.0f - _damping) + line.store * _damping;
    line.buffer[line.index] = x + line.store * _feedback;
    line.index = (line.index + 1) % line.buffer.size();
    return out;
}

float Reverb::AllPass(Line& line, float x) {
    const float delayed = line.buffer[line.index];
    const float out = delayed - x;
    line.buffer[line.index] = x + delayed * 0.5f;
    line.index = (line.index + 1) % line.buffer.size();
    return out;
}

void Reverb::Process(std::span<const float> mono, std::span<float> stereo, float wet) {
    // Output stops with the input, so a caller wanting the tail must pad mono with silence. The
    // lines keep their contents for a following call.
    const size_t frames = std::min(mono.size(), stereo.size() / 2);
    for (size_t i = 0; i < frames; ++i) {
        const float in = mono[i] * 0.015f;
        for (int side = 0; side < 2; ++side) {
            float sum = 0.0f;
            for (int c = 0; c < 4; ++c) {
                sum += Comb(_combs[side * 4 + c], in);
            }
            for (int a = 0; a < 2; ++a) {
                sum = AllPass(_allPasses[side * 2 + a], sum);
            }
            stereo[i * 2 + static_cast<size_t>(side)] += sum * wet;
        }
    }
}

void Normalize(std::span<float> samples, float peak) {
    float largest = 0.0f;
    for (const float s : samples) {
        largest = std::max(largest, std::abs(s));
    }
    if (largest <= 0.0f) {
        return;
    }
    const float scale = peak / largest;
    for (float& s : samples) {
        s *= scale;
    }
}

void FadeEdges(std::span<float> mono, float inSeconds, float outSeconds) {
    const size_t in = std::min(Frames(inSeconds), mono.size());
    const size_t out = std::min(Frames(outSeconds), mono.size());
    // The first sample becomes exactly 0, as does the last in the loop below. In a clip shorter
    // than both fades together, they overlap and multiply.
    for (size_t i = 0; i < in; ++i) {
        mono[i] *= static_cast<float>(i) / static_cast<float>(in);
    }
    for (size_t i = 0; i < out; ++i) {
        mono[mono.size() - 1 - i] *= static_cast<float>(i) / static_cast<float>(out);
    }
}

void MixInto(std::vector<float>& target, std::span<const float> source, size_t at, float gain) {
    for (size_t i = 0; i < source.size() && at + i < target.size(); ++i) {
        target[at + i] += source[i] * gain;
    }
}

} // namespace bl::content::sounds
