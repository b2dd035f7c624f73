#include "../AssetCopy.h"
#include "content/GeneratedAssets.h"
#include "content/sounds/SoundBank.h"
#include "content/sounds/Sounds.h"
#include "content/sounds/Synth.h"
#include "engine/core/Log.h"
#include "engine/core/Paths.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace bl::content {

namespace {

float PeakOf(std::span<const float> s) {
    float peak = 0.0f;
    for (const float v : s) {
        peak = std::max(peak, std::abs(v));
    }
    return peak;
}

float RmsOf(std::span<const float> s) {
    double sum = 0.0;
    for (const float v : s) {
        sum += static_cast<double>(v) * v;
    }
    return s.empty() ? 0.0f : static_cast<float>(std::sqrt(sum / static_cast<double>(s.size())));
}

float Decibels(float level) {
    return 20.0f * std::log10(std::max(level, 1e-9f));
}

// Share of a mono signal's energy that passes a low-pass at `hz`.
float ShareBelow(std::span<const float> s, float hz) {
    sounds::Biquad a, b;
    a.LowPass(hz);
    b.LowPass(hz);
    double low = 0.0, all = 0.0;
    for (const float v : s) {
        const float l = b.Process(a.Process(v));
        low += static_cast<double>(l) * l;
        all += static_cast<double>(v) * v;
    }
    return static_cast<float>(low / all);
}

// Level of one frequency in a mono signal (Goertzel), relative to its RMS.
float ToneLevel(std::span<const float> s, float hz) {
    const double w = 2.0 * 3.141592653589793 * hz / sounds::kSampleRate;
    const double k = 2.0 * std::cos(w);
    double s1 = 0.0, s2 = 0.0;
    for (const float v : s) {
        const double s0 = v + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - k * s1 * s2;
    return static_cast<float>(std::sqrt(power) / static_cast<double>(s.size()) / RmsOf(s));
}

struct ExpectedClip {
    const char* field;
    double minSeconds, maxSeconds;
};

// Every clip the scenes assign, with the length it must have to fit where it plays.
const ExpectedClip kExpected[] = {
    {"plopClip", 0.1, 0.5},
    {"gulpClip", 0.2, 0.6},
    {"pleasureSoundClips[0]", 0.4, 1.5},
    {"pleasureSoundClips[1]", 0.4, 1.5},
    {"pleasureSoundClips[2]", 0.4, 1.5},
    {"pleasureSoundClips[3]", 0.4, 1.5},
    {"smashClip", 0.5, 1.5},
    {"missedClip", 0.2, 0.7},
    // The birds sing while the actions are blocked, 3 s.
    {"birdsClip", 2.5, 3.0},
    {"wifeHicup", 0.15, 0.5},
    {"wifeHit", 0.2, 0.8},
    // A beep a second; the start ends before play.
    {"countdownClip", 0.1, 0.4},
    {"startClip", 0.3, 1.0},
    // Plays 0.75 s before each result image appears.
    {"fadeInClip", 0.5, 1.0},
    {"scoreSoundClips[0]", 1.0, 4.0},
    {"scoreSoundClips[1]", 0.5, 3.0},
    {"scoreSoundClips[2]", 0.5, 3.0},
    {"scoreSoundClips[3]", 0.5, 3.0},
    {"scoreSoundClips[4]", 0.5, 3.0},
    {"menuTrackAudio", 30.0, 120.0},
};

TEST(SoundBank, EveryFieldHasAClipOfAFittingLength) {
    const SoundBank& bank = SoundBank::Get();
    EXPECT_EQ(bank.All().size(), std::size(kExpected));
    for (const ExpectedClip& expected : kExpected) {
        const AudioClip* clip = bank.Clip(expected.field);
        ASSERT_NE(clip, nullptr) << expected.field;
        EXPECT_EQ(clip->name(), expected.field);
        EXPECT_EQ(clip->frequency(), expected.field == SoundBank::kMenuTrack ? sounds::kMenuTrackShippedRate
                                                                             : sounds::kSampleRate);
        EXPECT_GE(clip->lengthSeconds(), expected.minSeconds) << expected.field;
        EXPECT_LE(clip->lengthSeconds(), expected.maxSeconds) << expected.field;
    }
}

TEST(SoundBank, ArraysComeInFieldOrderAndUnknownNamesSaySo) {
    const SoundBank& bank = SoundBank::Get();
    const std::vector<const AudioClip*> pleasure = bank.Array("pleasureSoundClips");
    ASSERT_EQ(pleasure.size(), static_cast<size_t>(sounds::kPleasureSoundCount));
    EXPECT_GT(pleasure.size(), 1u);
    const std::vector<const AudioClip*> scores = bank.Array("scoreSoundClips");
    ASSERT_EQ(scores.size(), 5u);
    for (size_t i = 0; i < scores.size(); ++i) {
        EXPECT_EQ(scores[i]->name(), "scoreSoundClips[" + std::to_string(i) + "]");
    }

    LogCapture log;
    EXPECT_EQ(bank.Clip("plop"), nullptr);
    EXPECT_TRUE(bank.Array("plopClip").empty());
    EXPECT_EQ(log.Count("no clip for field \"plop\""), 1);
    EXPECT_EQ(log.Count("no clips for array field \"plopClip\""), 1);
}

TEST(SoundBank, NoClipIsSilentClippedOrClicking) {
    for (const auto& clip : SoundBank::Get().All()) {
        const std::span<const float> s = clip->samples();
        ASSERT_FALSE(s.empty()) << clip->name();
        EXPECT_TRUE(std::all_of(s.begin(), s.end(), [](float v) { return std::isfinite(v); })) << clip->name();
        const float peakDb = Decibels(PeakOf(s));
        EXPECT_LE(peakDb, -0.5f) << clip->name();
        EXPECT_GE(peakDb, -3.0f) << clip->name();
        EXPECT_GE(Decibels(RmsOf(s)), -30.0f) << clip->name();
        // Effects start and end at rest; the looping track is checked at its seam below.
        if (clip->name() != SoundBank::kMenuTrack) {
            EXPECT_LT(std::abs(s.front()), 0.01f) << clip->name();
            EXPECT_LT(std::abs(s.back()), 0.01f) << clip->name();
        }
    }
}

TEST(SoundBank, ClipsSitInTheRegisterOfWhatTheyName) {
    const SoundBank& bank = SoundBank::Get();
    struct Case {
        const char* field;
        float lowPassHz;
        float minShare, maxShare;
    };
    const Case cases[] = {
        // A swallow and a hum are low; birds, glass and a tambourine-bright swell are high.
        {"gulpClip", 1000.0f, 0.8f, 1.0f},
        {"pleasureSoundClips[1]", 1000.0f, 0.8f, 1.0f},
        {"birdsClip", 2000.0f, 0.0f, 0.1f},
        {"smashClip", 1500.0f, 0.0f, 0.5f},
        {"scoreSoundClips[0]", 1000.0f, 0.7f, 1.0f},
    };
    for (const Case& c : cases) {
        const float share = ShareBelow(bank.Clip(c.field)->samples(), c.lowPassHz);
        EXPECT_GE(share, c.minShare) << c.field;
        EXPECT_LE(share, c.maxShare) << c.field;
    }
    // The start is the countdown's beep an octave higher, so the two cannot be mistaken.
    const AudioClip* beep = bank.Clip("countdownClip");
    const AudioClip* start = bank.Clip("startClip");
    EXPECT_GT(ToneLevel(beep->samples(), 880.0f), 0.5f);
    EXPECT_LT(ToneLevel(beep->samples(), 1760.0f), 0.1f);
    EXPECT_GT(ToneLevel(start->samples(), 1760.0f), 0.5f);
}

class MenuTrack : public ::testing::Test {
protected:
    const AudioClip& track = *SoundBank::Get().Clip(SoundBank::kMenuTrack);
    std::span<const float> samples = track.samples();

    // Mean absolute difference of the left channel between frames `a` and `b`, over `frames`.
    float Difference(size_t a, size_t b, size_t frames) const {
        double sum = 0.0;
        for (size_t i = 0; i < frames; ++i) {
            sum += std::abs(samples[(a + i) * 2] - samples[(b + i) * 2]);
        }
        return static_cast<float>(sum / static_cast<double>(frames));
    }
};

TEST_F(MenuTrack, LoopsWithoutASeam) {
    ASSERT_EQ(track.channels(), 2);
    EXPECT_NEAR(track.lengthSeconds(), sounds::MenuTrackLoopSeconds(), 1.0 / track.frequency());
    // The step from the last frame to the first is an ordinary one: smaller than 90 % of the steps
    // from one frame to the next inside the track.
    std::vector<float> steps;
    steps.reserve(samples.size());
    for (size_t i = 2; i < samples.size(); ++i) {
        steps.push_back(std::abs(samples[i] - samples[i - 2]));
    }
    const auto percentile = steps.begin() + static_cast<std::ptrdiff_t>(steps.size() * 90 / 100);
    std::nth_element(steps.begin(), percentile, steps.end());
    for (size_t channel = 0; channel < 2; ++channel) {
        const float seam = std::abs(samples[channel] - samples[samples.size() - 2 + channel]);
        EXPECT_LE(seam, *percentile) << channel;
    }
    // The end is as loud as the middle: the music does not fade out before it repeats.
    const auto second = static_cast<size_t>(track.frequency());
    EXPECT_GT(RmsOf(samples.subspan(samples.size() - 2 * second)), 0.5f * RmsOf(samples));
}

TEST_F(MenuTrack, DoesNotRepeatWithinThirtySeconds) {
    const size_t frames = samples.size() / 2;
    const size_t window = static_cast<size_t>(track.frequency()) * 4;
    const float typical = RmsOf(samples);
    // Compare each stretch with the stretch one, two, … bars later, up to 30 s; a repeat would match.
    const auto bar = static_cast<size_t>(1.2 * track.frequency());
    for (size_t lag = bar; lag + window <= frames && lag < static_cast<size_t>(30 * track.frequency());
         lag += bar) {
        for (size_t at = 0; at + lag + window <= frames; at += window) {
            EXPECT_GT(Difference(at, at + lag, window), 0.1f * typical) << "lag " << lag << " at " << at;
        }
    }
}

} // namespace

} // namespace bl::content

namespace bl::content {
namespace {

// The shipped clips are what the generators make: the same length to the frame, and the codec's error
// far below the sound itself. (The menu track takes long to synthesise; its length is checked here
// against its loop, its sound by the tests above.)
TEST(ShippedClips, AreTheirGeneratorsOutputToTheFrame) {
    const SoundBank& bank = SoundBank::Get();
    EXPECT_EQ(bank.synthesised(), 0u) << "the build's clips are missing or wrong";
    for (const sounds::SoundRecipe& recipe : sounds::SoundRecipes()) {
        SCOPED_TRACE(recipe.name);
        const AudioClip* shipped = bank.Clip(recipe.name);
        ASSERT_NE(shipped, nullptr);
        EXPECT_EQ(shipped->channels(), recipe.channels);
        if (recipe.name == SoundBank::kMenuTrack) {
            // Shipped at half the synthesis's rate.
            EXPECT_EQ(shipped->frames(), (sounds::Frames(sounds::MenuTrackLoopSeconds()) + 1) / 2);
            continue;
        }
        const std::vector<float> made = recipe.make();
        ASSERT_EQ(shipped->samples().size(), made.size());
        std::vector<float> error(made.size());
        for (size_t i = 0; i < made.size(); ++i) {
            error[i] = shipped->samples()[i] - made[i];
        }
        EXPECT_LT(Decibels(RmsOf(error)) - Decibels(RmsOf(made)), -30.0f);
    }
}

// The start scene loads the process's bank a few milliseconds at a time: many pieces (the menu track
// alone takes several), and the same clips to the sample as loading the folder at once.
TEST(ShippedClips, LoadInPiecesAsTheyDoAtOnce) {
    if (SoundBank::LoadSome(0.0)) {
        GTEST_SKIP() << "an earlier test in this process loaded the bank";
    }
    int pieces = 1;
    while (!SoundBank::LoadSome(0.0)) {
        ++pieces;
    }
    EXPECT_GT(pieces, static_cast<int>(sounds::SoundRecipes().size()));
    const SoundBank atOnce(AssetDir() / kSoundFolder);
    const auto& inPieces = SoundBank::Get().All();
    ASSERT_EQ(inPieces.size(), atOnce.All().size());
    for (size_t i = 0; i < inPieces.size(); ++i) {
        SCOPED_TRACE(inPieces[i]->name());
        EXPECT_EQ(inPieces[i]->name(), atOnce.All()[i]->name());
        const auto a = inPieces[i]->samples(), b = atOnce.All()[i]->samples();
        EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin(), b.end()));
    }
}

// A clip whose file is missing or wrong is made by its generator at launch, and the log says which
// and why; the other clips still come from their files.
TEST(ShippedClips, AWrongFileIsReplacedByItsGeneratorAndNamed) {
    struct Case {
        const char* clip;
        std::function<void(const AssetCopy&)> damage;
        const char* logged;
    };
    const Case cases[] = {
        {"plopClip", [](const AssetCopy& a) { a.Truncate("plopClip.ogg", 2000); }, "plopClip: "},
        {"gulpClip", [](const AssetCopy& a) { std::filesystem::remove(a.path() / "gulpClip.ogg"); }, "cannot open"},
        {"missedClip", [](const AssetCopy& a) { a.Write("missedClip.ogg", "RIFF, not Ogg"); }, "not an Ogg Vorbis stream"},
        {"smashClip",
         [](const AssetCopy& a) {
             nlohmann::json m = a.Manifest();
             a.Entry(m, "smashClip")["frames"] = a.Entry(m, "smashClip")["frames"].get<size_t>() + 1;
             a.SetManifest(m);
         },
         "expected"},
        {"wifeHit",
         [](const AssetCopy& a) {
             nlohmann::json m = a.Manifest();
             a.Entry(m, "wifeHit")["file"] = "../sounds/wifeHit.ogg";
             a.SetManifest(m);
         },
         "which is not a file in"},
        {"pleasureSoundClips[2]",
         [](const AssetCopy& a) {
             nlohmann::json m = a.Manifest();
             m.erase(std::remove_if(m.begin(), m.end(), [](const auto& e) { return e["name"] == "pleasureSoundClips[2]"; }),
                     m.end());
             a.SetManifest(m);
         },
         "no entry in"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clip);
        const AssetCopy copy("sounds", "sounds.json");
        c.damage(copy);
        LogCapture log;
        const SoundBank bank(copy.path());
        EXPECT_EQ(bank.synthesised(), 1u);
        EXPECT_EQ(log.Count(std::string(c.clip) + ": "), 1);
        EXPECT_EQ(log.Count(c.logged), 1);
        EXPECT_EQ(bank.All().size(), SoundBank::Get().All().size());
        const auto recipes = sounds::SoundRecipes();
        const auto recipe = std::find_if(recipes.begin(), recipes.end(), [&](const auto& r) { return r.name == c.clip; });
        ASSERT_NE(recipe, recipes.end());
        ASSERT_NE(bank.Clip(c.clip), nullptr);
        EXPECT_EQ(bank.Clip(c.clip)->samples().size(), recipe->make().size());
    }
}

} // namespace
} // namespace bl::content
