// The menu music: a cheerful sea shanty in D major and 6/8 time, 32 bars at a dotted crotchet of 100
// beats per minute, so 38.4 s before it repeats. An accordion and a tin whistle share the tune over a
// plucked bass, the accordion's off-beat chords, a frame drum and, later, a tambourine and hand claps.
// The four sections: the tune on the accordion; the tune on the whistle; the second strain; the tune on
// both. The reverb's tail at the end is folded onto the beginning, so the loop has no seam.

#include "content/sounds/Sounds.h"
#include "content/sounds/Synth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <span>

namespace bl::content::sounds {

namespace {

constexpr float kEighth = 0.2f;
constexpr int kEighthsPerBar = 6;
constexpr int kBars = 32;
constexpr float kBar = kEighth * kEighthsPerBar;
constexpr float kTail = 3.0f;

struct Step {
    int midi;  // 0 is a rest
    int eighths;
};
using Bar = std::vector<Step>;

// The first strain, eight bars.
const std::array<Bar, 8> kStrainA = {{
    {{69, 2}, {74, 1}, {74, 2}, {76, 1}},
    {{78, 2}, {76, 1}, {74, 2}, {69, 1}},
    {{71, 2}, {74, 1}, {79, 2}, {78, 1}},
    {{76, 2}, {74, 1}, {73, 2}, {69, 1}},
    {{69, 2}, {74, 1}, {74, 2}, {78, 1}},
    {{78, 2}, {76, 1}, {74, 2}, {71, 1}},
    {{79, 2}, {78, 1}, {76, 2}, {73, 1}},
    {{74, 2}, {73, 1}, {74, 3}},
}};

// The second strain, higher, eight bars.
const std::array<Bar, 8> kStrainB = {{
    {{74, 1}, {76, 1}, {78, 1}, {79, 2}, {79, 1}},
    {{78, 2}, {76, 1}, {74, 2}, {78, 1}},
    {{76, 2}, {73, 1}, {69, 2}, {73, 1}},
    {{74, 2}, {78, 1}, {81, 3}},
    {{83, 2}, {81, 1}, {79, 2}, {83, 1}},
    {{81, 2}, {78, 1}, {74, 2}, {78, 1}},
    {{76, 2}, {79, 1}, {73, 2}, {76, 1}},
    {{74, 3}, {0, 3}},
}};

enum Chord { D, G, A, Bm, Em };
struct ChordNotes {
    std::array<int, 3> voicing;
    int root, fifth;
};
const ChordNotes kChords[] = {
    {{62, 66, 69}, 50, 45},  // D
    {{62, 67, 71}, 43, 50},  // G
    {{61, 64, 69}, 45, 52},  // A
    {{62, 66, 71}, 47, 54},  // Bm
    {{64, 67, 71}, 52, 47},  // Em
};
// Two chords per bar: the first half and the second.
const std::array<std::array<Chord, 2>, 8> kHarmonyA = {{
    {D, D}, {D, D}, {G, G}, {A, A}, {D, D}, {Bm, Bm}, {G, A}, {D, D},
}};
const std::array<std::array<Chord, 2>, 8> kHarmonyB = {{
    {G, G}, {D, D}, {A, A}, {D, D}, {G, G}, {D, D}, {Em, A}, {D, D},
}};

float TimeOf(size_t frame) {
    return static_cast<float>(frame) / kSampleRate;
}

// One instrument's part, rendered note by note into its own mono track.
class Track {
public:
    explicit Track(size_t frames) : _samples(frames, 0.0f) {}
    std::vector<float>& samples() { return _samples; }

    template <typename Voice>
    void Add(float start, float seconds, Voice voice) {
        const size_t first = Frames(std::max(start, 0.0f));
        for (size_t i = 0; i < Frames(seconds) && first + i < _samples.size(); ++i) {
            _samples[first + i] += voice(TimeOf(i));
        }
    }

private:
    std::vector<float> _samples;
};

// Reeds that beat against each other: two saws a few cents apart and a soft reed an octave down.
void Accordion(Track& track, float start, int midi, float held, float gain) {
    Oscillator a, b(0.37f), low(0.71f);
    Biquad body;
    body.LowPass(2800.0f, 0.7f);
    const float hz = NoteHz(static_cast<float>(midi));
    track.Add(start, held + 0.05f, [=](float t) mutable {
        const float level = Adsr(t, 0.015f, 0.08f, 0.85f, 0.04f, held);
        const float reeds = a.Saw(hz * 1.0035f) + b.Saw(hz * 0.9965f) + 0.35f * low.Pulse(hz * 0.5f, 0.3f);
        return body.Process(reeds) * level * gain;
    });
}

// A tin whistle: nearly a sine, a breath in the attack, vibrato once the note has settled.
void Whistle(Track& track, uint64_t seed, float start, int midi, float held, float gain) {
    Oscillator tone, vibrato;
    Biquad breath;
    const float hz = NoteHz(static_cast<float>(midi));
    breath.BandPass(hz * 2.0f, 4.0f);
    Rng noise(seed);
    track.Add(start, held + 0.06f, [=](float t) mutable {
        const float level = Adsr(t, 0.025f, 0.05f, 0.9f, 0.05f, held);
        const float settle = std::clamp((t - 0.15f) / 0.15f, 0.0f, 1.0f);
        const float scoop = 1.0f - 0.012f * std::exp(-t / 0.02f);
        const float f = hz * scoop * (1.0f + 0.006f * settle * vibrato.Sine(5.5f));
        // A little of the second and third harmonics.
        const float s = tone.Sine(f);
        const float voice = s + 0.15f * (2.0f * s * s - 1.0f) + 0.05f * s * s * s;
        const float air = breath.Process(noise.Bipolar()) * (0.3f * std::exp(-t / 0.04f) + 0.05f);
        return (voice + air) * level * gain;
    });
}

// A plucked bass: a round fundamental with its octave, fading like a string.
void Bass(Track& track, float start, int midi, float gain) {
    Oscillator fundamental, octave;
    OnePole round(700.0f);
    const float hz = NoteHz(static_cast<float>(midi));
    track.Add(start, 0.62f, [=](float t) mutable {
        const float level = Strike(t, 0.006f, 0.22f) * std::min(1.0f, (0.62f - t) / 0.05f);
        return round.Process(fundamental.Triangle(hz) + 0.4f * octave.Sine(hz * 2.0f)) * level * gain;
    });
}

// A frame drum: a skin that drops in pitch, with the slap of the beater.
void Drum(Track& track, uint64_t seed, float start, float pitchHz, float gain) {
    Oscillator skin;
    OnePole slap(1200.0f);
    Rng noise(seed);
    track.Add(start, 0.4f, [=](float t) mutable {
        const float hz = pitchHz * (0.6f + 0.4f * std::exp(-t / 0.03f));
        return (skin.Sine(hz) * Strike(t, 0.002f, 0.11f) + 0.5f * slap.Process(noise.Bipolar()) * Strike(t, 0.001f, 0.02f)) *
               gain;
    });
}

// Jingles of a tambourine, or three quick claps of hands.
void Noise(Track& track, uint64_t seed, float start, float centreHz, float tau, int bursts, float gain) {
    Biquad colour;
    colour.BandPass(centreHz, 1.2f);
    Rng noise(seed);
    track.Add(start, tau * 7.0f + 0.02f * static_cast<float>(bursts), [=](float t) mutable {
        float level = 0.0f;
        for (int b = 0; b < bursts; ++b) {
            level += Strike(t - 0.009f * static_cast<float>(b), 0.0008f, tau);
        }
        return colour.Process(noise.Bipolar()) * level * gain;
    });
}

enum class Part { Accordion, Chords, Whistle, Bass, Drum, Shakers };
constexpr int kPartCount = 6;

struct PartMix {
    float pan, reverb;
};
// Indexed by Part: the accordion a little left, the whistle right, the rhythm in the middle.
constexpr PartMix kMix[kPartCount] = {{-0.25f, 0.5f}, {-0.1f, 0.4f}, {0.35f, 0.6f},
                                      {0.0f, 0.1f},   {0.05f, 0.25f}, {0.45f, 0.3f}};

// One note of the score. `pitch` is a MIDI note, or the drum's pitch or the noise's centre in hertz.
struct Note {
    Part part;
    float start;
    float pitch;
    float held;
    float gain;
    // Noise: decay time constant and number of bursts.
    float tau = 0.0f;
    int bursts = 0;
    uint64_t seed = 0;
};

void Perform(Track& track, const Note& note) {
    switch (note.part) {
    case Part::Accordion:
    case Part::Chords:
        Accordion(track, note.start, static_cast<int>(note.pitch), note.held, note.gain);
        break;
    case Part::Whistle:
        Whistle(track, note.seed, note.start, static_cast<int>(note.pitch), note.held, note.gain);
        break;
    case Part::Bass:
        Bass(track, note.start, static_cast<int>(note.pitch), note.gain);
        break;
    case Part::Drum:
        Drum(track, note.seed, note.start, note.pitch, note.gain);
        break;
    case Part::Shakers:
        Noise(track, note.seed, note.start, note.pitch, note.tau, note.bursts, note.gain);
        break;
    }
}

// The whole arrangement as notes, in the order the band plays them.
std::vector<Note> Score() {
    std::vector<Note> score;
    score.reserve(1500);
    Rng rng(1717);
    // Players are never quite on the grid.
    auto human = [&rng] { return rng.Range(-0.004f, 0.004f); };
    auto seed = [&rng] { return static_cast<uint64_t>(rng.Uniform() * 1e6f); };

    for (int section = 0; section < 4; ++section) {
        const bool second = section == 2;
        const auto& strain = second ? kStrainB : kStrainA;
        const auto& harmony = second ? kHarmonyB : kHarmonyA;
        for (int bar = 0; bar < 8; ++bar) {
            const float barStart = static_cast<float>(section * 8 + bar) * kBar;

            // The tune.
            int eighth = 0;
            for (const Step& step : strain[static_cast<size_t>(bar)]) {
                const float at = barStart + static_cast<float>(eighth) * kEighth + human();
                const float held = static_cast<float>(step.eighths) * kEighth - 0.03f;
                // The first of every three eighths leans a little: the lilt of a jig.
                const float lean = eighth % 3 == 0 ? 1.0f : 0.85f;
                if (step.midi != 0) {
                    const auto midi = static_cast<float>(step.midi);
                    if (section != 1) {
                        score.push_back({Part::Accordion, at, midi, held, 0.3f * lean});
                    }
                    if (section == 1 || section == 3) {
                        score.push_back({Part::Whistle, at, midi + 12.0f, held, 0.35f * lean, 0.0f, 0, seed()});
                    }
                }
                eighth += step.eighths;
            }

            for (int half = 0; half < 2; ++half) {
                const ChordNotes& chord = kChords[harmony[static_cast<size_t>(bar)][static_cast<size_t>(half)]];
                const float beat = barStart + static_cast<float>(half) * kEighth * 3.0f;
                // In the second strain the whistle holds a third above the chord.
                if (second) {
                    score.push_back({Part::Whistle, beat, static_cast<float>(chord.voicing[2] + 12),
                                     kBar * 0.5f - 0.05f, 0.16f, 0.0f, 0, seed()});
                }
                // The band: bass on the beats, chords after them, the drum under all.
                score.push_back({Part::Bass, beat + human(), static_cast<float>(half == 0 ? chord.root : chord.fifth),
                                 0.0f, 0.55f});
                for (int off = 1; off <= 2; ++off) {
                    // The accordion's left hand: a short chord on the third eighth, later on the second too.
                    if (off == 1 && section < 2) {
                        continue;
                    }
                    const float at = beat + static_cast<float>(off) * kEighth + human();
                    for (const int note : chord.voicing) {
                        score.push_back({Part::Chords, at, static_cast<float>(note - 12), 0.11f, off == 2 ? 0.12f : 0.08f});
                    }
                }
                score.push_back({Part::Drum, beat + human(), half == 0 ? 95.0f : 85.0f, 0.0f, half == 0 ? 0.7f : 0.5f,
                                 0.0f, 0, seed()});
                score.push_back({Part::Drum, beat + 2.0f * kEighth + human(), 170.0f, 0.0f, 0.18f, 0.0f, 0, seed()});
                if (section >= 1) {
                    for (int e = 0; e < 3; ++e) {
                        score.push_back({Part::Shakers, beat + static_cast<float>(e) * kEighth + human(), 7000.0f, 0.0f,
                                         e == 0 ? 0.12f : 0.07f, 0.035f, 1, seed()});
                    }
                }
                // Hands clap on the second beat of the last section.
                if (section == 3 && half == 1) {
                    score.push_back({Part::Shakers, beat + human(), 1300.0f, 0.0f, 0.5f, 0.012f, 3, seed()});
                }
            }
        }
    }
    return score;
}

} // namespace

double MenuTrackLoopSeconds() {
    return static_cast<double>(kBar) * kBars;
}

// The steps of the making, in order: the silence to write into; each part's notes into the part's track,
// then panned into the mix and sent to the reverb; the reverb; the tail folded onto the beginning; the
// peak found; the mix scaled to it.
enum class MenuTrackSynthesis::Stage { Silence, Notes, Mix, Reverb, Fold, Peak, Scale, Done };

struct MenuTrackSynthesis::State {
    State() {
        stereo.reserve(frames * 2);
        send.reserve(frames);
        track.samples().reserve(frames);
    }
    size_t loopFrames = Frames(MenuTrackLoopSeconds());
    size_t frames = loopFrames + Frames(kTail);
    std::vector<Note> score = Score();
    // One instrument at a time, each into the same mono track, so only one part is held at once. They
    // start empty and grow to their length in the Silence stage, a piece at a time: tens of megabytes of
    // zeros are too long a step to make at once.
    std::vector<float> stereo;
    std::vector<float> send;
    Track track{0};
    Reverb hall{0.6f, 0.45f};
    Stage stage = Stage::Silence;
    int part = 0;
    size_t next = 0; // the next note of the score, or the next frame (sample in Peak and Scale)
    float largest = 0.0f;
};

MenuTrackSynthesis::MenuTrackSynthesis() : _state(std::make_unique<State>()) {}
MenuTrackSynthesis::~MenuTrackSynthesis() = default;

bool MenuTrackSynthesis::Step() {
    // About this many frames of work a step: a few milliseconds.
    constexpr size_t kPieceFrames = 32768;
    State& s = *_state;
    switch (s.stage) {
    case Stage::Silence: {
        // Within the room reserved for them, so nothing is copied as they grow.
        const auto grown = [](std::vector<float>& samples, size_t size) {
            if (samples.size() >= size) {
                return true;
            }
            samples.resize(std::min(size, samples.size() + kPieceFrames * 8), 0.0f);
            return false;
        };
        if (grown(s.stereo, s.frames * 2) && grown(s.send, s.frames) && grown(s.track.samples(), s.frames)) {
            s.stage = Stage::Notes;
        }
        return false;
    }
    case Stage::Notes: {
        size_t work = 0;
        while (s.next < s.score.size() && work < kPieceFrames) {
            const Note& note = s.score[s.next++];
            if (static_cast<int>(note.part) == s.part) {
                Perform(s.track, note);
                work += Frames(note.held + 0.6f);
            }
        }
        if (s.next >= s.score.size()) {
            s.stage = Stage::Mix;
            s.next = 0;
        }
        return false;
    }
    case Stage::Mix: {
        // Panned into the mix at the part's place (−1 left, +1 right), keeping its power, and sent to the
        // reverb, a piece at a time.
        const float angle = (kMix[s.part].pan + 1.0f) * kPi * 0.25f;
        const float left = std::cos(angle), right = std::sin(angle);
        const std::vector<float>& mono = s.track.samples();
        const size_t end = std::min(mono.size(), s.next + kPieceFrames * 4);
        for (size_t i = s.next; i < end; ++i) {
            s.stereo[i * 2] += mono[i] * left;
            s.stereo[i * 2 + 1] += mono[i] * right;
            s.send[i] += mono[i] * kMix[s.part].reverb;
        }
        s.next = end;
        if (s.next >= mono.size()) {
            s.next = 0;
            if (++s.part < kPartCount) {
                std::fill(s.track.samples().begin(), s.track.samples().end(), 0.0f);
                s.stage = Stage::Notes;
            } else {
                s.track.samples() = {};
                s.stage = Stage::Reverb;
            }
        }
        return false;
    }
    case Stage::Reverb: {
        // The hall keeps its state from piece to piece.
        const size_t count = std::min(kPieceFrames / 2, s.frames - s.next);
        s.hall.Process(std::span<const float>(s.send).subspan(s.next, count),
                       std::span<float>(s.stereo).subspan(s.next * 2, count * 2), 0.9f);
        s.next += count;
        if (s.next >= s.frames) {
            s.send = {};
            s.next = s.loopFrames * 2;
            s.stage = Stage::Fold;
        }
        return false;
    }
    case Stage::Fold: {
        // What rings past the loop's end sounds over its beginning when it repeats.
        const size_t end = std::min(s.stereo.size(), s.next + kPieceFrames * 8);
        for (size_t i = s.next; i < end; ++i) {
            s.stereo[i - s.loopFrames * 2] += s.stereo[i];
        }
        s.next = end;
        if (s.next >= s.stereo.size()) {
            s.stereo.resize(s.loopFrames * 2);
            s.next = 0;
            s.stage = Stage::Peak;
        }
        return false;
    }
    case Stage::Peak:
    case Stage::Scale: {
        // As Normalize(stereo, 0.84f), a piece at a time.
        const size_t end = std::min(s.stereo.size(), s.next + kPieceFrames * 8);
        if (s.stage == Stage::Peak) {
            for (size_t i = s.next; i < end; ++i) {
                s.largest = std::max(s.largest, std::abs(s.stereo[i]));
            }
        } else {
            const float scale = 0.84f / s.largest;
            for (size_t i = s.next; i < end; ++i) {
                s.stereo[i] *= scale;
            }
        }
        s.next = end;
        if (s.next >= s.stereo.size()) {
            s.next = 0;
            s.stage = s.stage == Stage::Peak && s.largest > 0.0f ? Stage::Scale : Stage::Done;
        }
        return s.stage == Stage::Done;
    }
    case Stage::Done:
        return true;
    }
    return true;
}

std::vector<float> MenuTrackSynthesis::Take() {
    return std::move(_state->stereo);
}

std::vector<float> MenuTrack() {
    MenuTrackSynthesis synthesis;
    while (!synthesis.Step()) {
    }
    return synthesis.Take();
}

} // namespace bl::content::sounds
