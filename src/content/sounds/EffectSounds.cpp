// The sounds at the bar: the cork, the swallow, the captain's contented noises, the bottle that breaks,
// the arm that swings at nothing, the birds of a dazed head, the wife's hiccup and her slap.

#include "content/sounds/Sounds.h"
#include "content/sounds/Synth.h"
#include "content/sounds/Voice.h"

#include <algorithm>

namespace bl::content::sounds {

namespace {

constexpr float kPeak = 0.89f;  // −1 dBFS

float TimeOf(size_t frame) {
    return static_cast<float>(frame) / kSampleRate;
}

// Finishes an effect: no click at either end, peak at −1 dBFS.
std::vector<float> Finish(std::vector<float> samples, float fadeIn = 0.001f, float fadeOut = 0.02f) {
    FadeEdges(samples, fadeIn, fadeOut);
    Normalize(samples, kPeak);
    return samples;
}

// Adds a small room around a mono effect.
void AddRoom(std::vector<float>& mono, float wet, float roomSize = 0.45f) {
    std::vector<float> stereo(mono.size() * 2, 0.0f);
    Reverb room(roomSize, 0.5f);
    room.Process(mono, stereo, wet);
    for (size_t i = 0; i < mono.size(); ++i) {
        mono[i] += 0.5f * (stereo[i * 2] + stereo[i * 2 + 1]);
    }
}

// A decaying sine whose pitch glides exponentially from `fromHz` to `toHz` with time constant `glide`.
void AddGlidingTone(std::vector<float>& out, float start, float fromHz, float toHz, float glide, float attack,
                    float tau, float gain) {
    Oscillator osc;
    const size_t first = Frames(start);
    const size_t count = std::min(out.size() - std::min(first, out.size()), Frames(attack + tau * 7.0f));
    for (size_t i = 0; i < count; ++i) {
        const float t = TimeOf(i);
        const float hz = toHz + (fromHz - toHz) * std::exp(-t / glide);
        out[first + i] += osc.Sine(hz) * Strike(t, attack, tau) * gain;
    }
}

} // namespace

std::vector<float> Plop() {
    std::vector<float> out(Frames(0.3));
    Rng rng(11);
    Biquad air;
    air.HighPass(2500.0f);
    for (size_t i = 0; i < out.size(); ++i) {
        // The cork leaves with a puff of air.
        out[i] = 0.55f * air.Process(rng.Bipolar()) * Strike(TimeOf(i), 0.0005f, 0.004f);
    }
    // The neck rings as it empties of the cork, rising in pitch: the plop.
    Oscillator body, overtone;
    for (size_t i = 0; i < out.size(); ++i) {
        const float t = TimeOf(i);
        const float hz = 300.0f + 680.0f * (1.0f - std::exp(-t / 0.018f));
        out[i] += body.Sine(hz) * Strike(t, 0.002f, 0.045f) + 0.25f * overtone.Sine(hz * 2.01f) * Strike(t, 0.001f, 0.015f);
    }
    return Finish(std::move(out), 0.0005f, 0.03f);
}

std::vector<float> Gulp() {
    std::vector<float> out(Frames(0.45));
    Rng rng(12);
    OnePole throat(600.0f);
    // The throat closes with a soft click.
    for (size_t i = 0; i < out.size(); ++i) {
        out[i] = 0.5f * throat.Process(rng.Bipolar()) * Strike(TimeOf(i) - 0.005f, 0.002f, 0.012f);
    }
    // The swallow: a low knock that drops in pitch, a little overdriven like a throat.
    Oscillator knock;
    for (size_t i = 0; i < out.size(); ++i) {
        const float t = TimeOf(i) - 0.02f;
        if (t < 0.0f) {
            continue;
        }
        const float hz = 95.0f + 125.0f * std::exp(-t / 0.05f);
        const float level = Strike(t, 0.008f, 0.07f);
        out[i] += std::tanh(2.2f * knock.Sine(hz)) * level * 0.8f;
    }
    // The wine goes down in two bubbles that rise in pitch.
    AddGlidingTone(out, 0.15f, 280.0f, 620.0f, 0.03f, 0.004f, 0.03f, 0.55f);
    AddGlidingTone(out, 0.235f, 330.0f, 700.0f, 0.025f, 0.004f, 0.025f, 0.4f);
    Biquad inside;
    inside.LowPass(1800.0f, 0.9f);
    for (float& s : out) {
        s = inside.Process(s);
    }
    return Finish(std::move(out), 0.001f, 0.04f);
}

std::vector<float> Pleasure(int which) {
    using namespace vowels;
    VoiceShape shape;
    shape.seed = 40 + static_cast<uint64_t>(which);
    switch (which) {
    case 0: {  // "Haaah": a long, falling sigh of relief.
        shape.lengthSeconds = 1.0f;
        shape.pitchHz = [](float t) {
            static constexpr float times[] = {0.0f, 0.15f, 0.8f, 1.0f};
            static constexpr float hz[] = {158.0f, 150.0f, 112.0f, 100.0f};
            return Curve(t, times, hz);
        };
        shape.vowel = [](float t) { return Vowel::Lerp(kOh, kAh, t / 0.12f); };
        shape.level = [](float t) { return Adsr(t, 0.08f, 0.2f, 0.8f, 0.3f, 0.7f); };
        shape.breath = [](float t) { return 0.45f * std::exp(-t / 0.08f) + 0.1f; };
        break;
    }
    case 1: {  // "Mmm!": a hum that rises and falls, lips closed.
        shape.lengthSeconds = 0.85f;
        shape.pitchHz = [](float t) {
            static constexpr float times[] = {0.0f, 0.3f, 0.85f};
            static constexpr float hz[] = {118.0f, 150.0f, 108.0f};
            return Curve(t, times, hz);
        };
        shape.vowel = [](float) { return kMm; };
        shape.level = [](float t) { return Adsr(t, 0.05f, 0.15f, 0.85f, 0.25f, 0.6f); };
        shape.breath = [](float) { return 0.03f; };
        break;
    }
    case 2: {  // "Oooh": delighted, up and down again.
        shape.lengthSeconds = 0.8f;
        shape.pitchHz = [](float t) {
            static constexpr float times[] = {0.0f, 0.25f, 0.8f};
            static constexpr float hz[] = {135.0f, 185.0f, 125.0f};
            return Curve(t, times, hz);
        };
        shape.vowel = [](float t) { return Vowel::Lerp(kOo, kOh, (t - 0.3f) / 0.5f); };
        shape.level = [](float t) { return Adsr(t, 0.06f, 0.15f, 0.8f, 0.25f, 0.55f); };
        shape.breath = [](float t) { return 0.3f * std::exp(-t / 0.06f) + 0.08f; };
        break;
    }
    default: {  // "Mmm-aah": the hum opens into a satisfied "aah".
        shape.lengthSeconds = 1.1f;
        shape.pitchHz = [](float t) {
            static constexpr float times[] = {0.0f, 0.35f, 0.45f, 1.1f};
            static constexpr float hz[] = {125.0f, 140.0f, 165.0f, 105.0f};
            return Curve(t, times, hz);
        };
        shape.vowel = [](float t) { return Vowel::Lerp(kMm, kAh, (t - 0.35f) / 0.1f); };
        shape.level = [](float t) { return Adsr(t, 0.05f, 0.3f, 0.9f, 0.35f, 0.75f); };
        shape.breath = [](float t) { return t < 0.35f ? 0.03f : 0.12f; };
        break;
    }
    }
    return Finish(Voiced(shape), 0.002f, 0.05f);
}

std::vector<float> Smash() {
    std::vector<float> out(Frames(1.1));
    Rng rng(31);
    Biquad crack, crunch;
    crack.BandPass(3000.0f, 0.8f);
    crunch.HighPass(4000.0f);
    Oscillator thump;
    for (size_t i = 0; i < out.size(); ++i) {
        const float t = TimeOf(i);
        const float noise = rng.Bipolar();
        // The blow, the body of the bottle giving way, and the grit of the break.
        out[i] = 0.9f * crack.Process(noise) * Strike(t, 0.001f, 0.05f) +
                 0.6f * thump.Sine(55.0f + 65.0f * std::exp(-t / 0.03f)) * Strike(t, 0.002f, 0.06f) +
                 0.45f * crunch.Process(noise) * Strike(t, 0.001f, 0.12f);
    }
    // Shards: bright, inharmonic rings, thick at first and thinning out, then pieces that land later.
    auto shard = [&](float start, float hz, float tau, float gain) {
        const float partials[3] = {1.0f, rng.Range(1.5f, 1.9f), rng.Range(2.3f, 2.9f)};
        const size_t first = Frames(start);
        const size_t count = Frames(tau * 6.0f);
        for (int p = 0; p < 3; ++p) {
            Oscillator ring(rng.Uniform());
            // Partials above the ear's range would fold back as noise.
            if (hz * partials[p] > 15000.0f) {
                continue;
            }
            const float partialTau = tau / (1.0f + 0.6f * static_cast<float>(p));
            for (size_t i = 0; i < count && first + i < out.size(); ++i) {
                out[first + i] += ring.Sine(hz * partials[p]) * Strike(TimeOf(i), 0.0004f, partialTau) * gain /
                                  (1.0f + static_cast<float>(p));
            }
        }
    };
    for (int n = 0; n < 70; ++n) {
        const float start = std::min(0.002f - 0.09f * std::log(1.0f - rng.Uniform()), 0.85f);
        const float hz = 2200.0f * std::exp(rng.Uniform() * std::log(9000.0f / 2200.0f));
        shard(start, hz, rng.Range(0.015f, 0.09f), rng.Range(0.25f, 1.0f) * 0.35f * std::exp(-start / 0.25f));
    }
    for (int n = 0; n < 12; ++n) {
        shard(rng.Range(0.3f, 0.85f), rng.Range(3000.0f, 6500.0f), rng.Range(0.015f, 0.04f), rng.Range(0.08f, 0.2f));
    }
    AddRoom(out, 0.35f);
    return Finish(std::move(out), 0.0005f, 0.08f);
}

std::vector<float> Missed() {
    std::vector<float> out(Frames(0.45));
    Rng rng(21);
    Biquad low, high;
    static constexpr float times[] = {0.0f, 0.17f, 0.45f};
    static constexpr float centre[] = {350.0f, 1600.0f, 500.0f};
    static constexpr float swell[] = {0.0f, 1.0f, 0.0f};
    for (size_t i = 0; i < out.size(); ++i) {
        const float t = TimeOf(i);
        if (i % 32 == 0) {
            const float hz = Curve(t, times, centre);
            low.BandPass(hz, 1.8f);
            high.BandPass(hz * 2.1f, 2.5f);
        }
        // The arm cuts the air: loudest and highest as it passes fastest.
        const float level = Curve(t, times, swell);
        const float noise = rng.Bipolar();
        out[i] = (low.Process(noise) + 0.4f * high.Process(noise)) * level * level;
    }
    return Finish(std::move(out), 0.002f, 0.03f);
}

std::vector<float> Birds() {
    std::vector<float> out(Frames(2.9));
    Rng rng(51);
    // Three little birds circling a dazed head, each with a voice of its own.
    struct Bird {
        float hz;
        float circleHz;
    };
    const Bird birds[3] = {{2700.0f, 0.55f}, {3400.0f, 0.7f}, {4200.0f, 0.45f}};
    auto tweet = [&](float start, const Bird& bird, int kind) {
        Oscillator voice(rng.Uniform());
        Oscillator overtone;
        Oscillator trill;
        const float length = kind == 1 ? 0.18f : 0.075f;
        const size_t first = Frames(start);
        for (size_t i = 0; i < Frames(length) && first + i < out.size(); ++i) {
            const float t = TimeOf(i);
            const float k = t / length;
            float hz = bird.hz;
            if (kind == 0) {
                hz *= 1.0f + 0.55f * std::sin(kPi * k);  // "cheep": up and over
            } else if (kind == 1) {
                hz *= 1.05f + 0.09f * trill.Sine(32.0f);  // "twee-ee": a trill
            } else {
                hz *= 1.6f - 0.6f * k;  // "tew": a quick fall
            }
            const float circling = 0.65f + 0.35f * std::sin(kTwoPi * bird.circleHz * (start + t));
            out[first + i] += (voice.Sine(hz) + 0.12f * overtone.Sine(2.0f * hz)) * Bell(t, length) *
                              circling;
        }
    };
    for (int b = 0; b < 3; ++b) {
        float at = 0.05f + 0.12f * static_cast<float>(b);
        while (at < 2.6f) {
            const int kind = static_cast<int>(rng.Uniform() * 3.0f);
            tweet(at, birds[b], kind);
            // Mostly in pairs: tweet-tweet, then a breath.
            if (rng.Uniform() < 0.7f && at + 0.11f < 2.7f) {
                tweet(at + (kind == 1 ? 0.22f : 0.11f), birds[b], kind);
                at += 0.25f;
            }
            at += rng.Range(0.35f, 0.6f);
        }
    }
    AddRoom(out, 0.2f, 0.3f);
    return Finish(std::move(out), 0.001f, 0.25f);
}

std::vector<float> WifeHiccup() {
    using namespace vowels;
    VoiceShape hic;
    hic.lengthSeconds = 0.3f;
    hic.seed = 61;
    hic.vibratoDepth = 0.0f;
    // A woman's voice, jerked up by the spasm and cut off short by the closing throat.
    hic.pitchHz = [](float t) {
        static constexpr float times[] = {0.0f, 0.03f, 0.08f};
        static constexpr float hz[] = {300.0f, 440.0f, 390.0f};
        return Curve(t - 0.02f, times, hz);
    };
    hic.vowel = [](float t) { return Vowel::Lerp(kAh, kEe, (t - 0.02f) / 0.04f).Scaled(1.17f); };
    hic.level = [](float t) {
        const float since = t - 0.02f;
        const float cut = std::clamp((0.095f - since) / 0.006f, 0.0f, 1.0f);
        return Strike(since, 0.003f, 0.05f) * cut;
    };
    hic.breath = [](float) { return 0.18f; };
    std::vector<float> out = Voiced(hic);
    Rng rng(62);
    Biquad closure;
    closure.BandPass(2600.0f, 1.5f);
    OnePole onset(900.0f);
    for (size_t i = 0; i < out.size(); ++i) {
        const float t = TimeOf(i);
        const float noise = rng.Bipolar();
        // The glottis snaps open, and the "c" of the closing throat.
        out[i] += 0.35f * onset.Process(noise) * Strike(t - 0.018f, 0.001f, 0.006f) +
                  0.25f * closure.Process(noise) * Strike(t - 0.112f, 0.001f, 0.012f);
    }
    return Finish(std::move(out), 0.001f, 0.05f);
}

std::vector<float> WifeHit() {
    std::vector<float> out(Frames(0.6));
    Rng rng(71);
    Biquad skin, snap;
    skin.BandPass(1800.0f, 0.9f);
    snap.HighPass(700.0f);
    for (size_t i = 0; i < out.size(); ++i) {
        const float t = TimeOf(i);
        const float noise = rng.Bipolar();
        // The flat of the hand on a cheek.
        out[i] = (0.8f * snap.Process(noise) + 0.9f * skin.Process(noise)) * Strike(t, 0.0007f, 0.028f);
    }
    // The head it lands on: a low thump, and the hollow knock of a comic bonk.
    AddGlidingTone(out, 0.0f, 150.0f, 55.0f, 0.04f, 0.002f, 0.07f, 0.8f);
    AddGlidingTone(out, 0.004f, 540.0f, 330.0f, 0.05f, 0.002f, 0.12f, 0.35f);
    AddGlidingTone(out, 0.004f, 540.0f * 2.76f, 330.0f * 2.76f, 0.05f, 0.002f, 0.04f, 0.12f);
    AddRoom(out, 0.25f);
    return Finish(std::move(out), 0.0005f, 0.05f);
}

} // namespace bl::content::sounds
