/*
 * Checks that the settings singleton's switches set the music and effects groups of an audio mixer
 * to silent or full level, and that it sets the frame rate to 60. The fixture owns the mixer and
 * registers a hook that hands it to the singleton, then launches the game with a null audio
 * backend. The singleton is created by the first Instance call in a test, so a test can change the
 * hook before that. Results are read from the mixer parameters, the trace records and the gain of
 * playing sounds.
 */
#include "PlixTestSupport.h"

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/audio/NullAudioBackend.h"
#include "engine/core/Log.h"
#include "engine/scene/GameObject.h"
#include "plix/singletons/PLIXSettings.h"

namespace bl::test {
namespace {

using plix::PLIXSettings;

class Settings : public PlixTest {
protected:
    Settings() {
        music = &mixer.AddGroup("Music", PLIXSettings::kMusicVolume, AudioGroupRole::Music);
        sfx = &mixer.AddGroup("SFX", PLIXSettings::kSfxVolume, AudioGroupRole::Effects);
        // The hook must be in place before the first Instance call. It captures this fixture and
        // outlives it unless cleared, which the destructor does.
        SingletonTemplate<PLIXSettings>::Set([this](GameObject&, PLIXSettings& s) { s.SetAudioMixer(&mixer); });
        Launch();
        auto owned = std::make_unique<NullAudioBackend>();
        // InstallAudio takes ownership, so a raw pointer is kept for reading the plays. A further
        // Launch would build an engine without this audio set-up.
        backend = owned.get();
        InstallAudio(*engine, std::move(owned));
    }
    ~Settings() override {
        // The sources routed through the mixer go before it does.
        Quit();
        SingletonTemplate<PLIXSettings>::Set(nullptr);
    }

    float Decibels(const char* parameter) const {
        // A value no test expects, so a parameter that could not be read fails the comparison as
        // well.
        float value = 1234.0f;
        EXPECT_TRUE(mixer.GetFloat(parameter, value));
        return value;
    }
    std::vector<std::pair<std::string, float>> MixerRecords() const {
        std::vector<std::pair<std::string, float>> out;
        for (const Record& r : records) {
            if (r.type == "mixer") {
                out.emplace_back(r.fields["param"].get<std::string>(), r.fields["value"].get<float>());
            }
        }
        return out;
    }

    AudioMixer mixer{"GameMixer"};
    AudioMixerGroup* music = nullptr;
    AudioMixerGroup* sfx = nullptr;
    NullAudioBackend* backend = nullptr;
};

TEST_F(Settings, EachSwitchSetsItsOwnGroupToSilentOrFull) {
    PLIXSettings& settings = *PLIXSettings::Instance();
    EXPECT_EQ(settings.AudioMixer(), &mixer);
    struct Case {
        void (PLIXSettings::*operation)();
        const char* parameter;
        float decibels;
    };
    const Case cases[] = {
        {&PLIXSettings::MuteMusic, "MusicVolume", -80.0f},
        {&PLIXSettings::MuteAudio, "SFXVolume", -80.0f},
        {&PLIXSettings::UnmuteMusic, "MusicVolume", 0.0f},
        {&PLIXSettings::UnmuteAudio, "SFXVolume", 0.0f},
    };
    for (const Case& c : cases) {
        const char* other = std::string(c.parameter) == "MusicVolume" ? "SFXVolume" : "MusicVolume";
        // An earlier case may have muted the other group, so it is compared with its own level
        // before the call: Music is at -80 when MuteAudio runs.
        const float otherBefore = Decibels(other);
        records.clear();
        (settings.*c.operation)();
        EXPECT_FLOAT_EQ(Decibels(c.parameter), c.decibels) << c.parameter;
        EXPECT_FLOAT_EQ(Decibels(other), otherBefore) << c.parameter;
        // Exactly one write is expected, so a switch that also rewrote the other group with its
        // current level would fail here.
        EXPECT_EQ(MixerRecords(), (std::vector<std::pair<std::string, float>>{{c.parameter, c.decibels}}));
    }
}

TEST_F(Settings, UnmuteGoesToFullLevelNotBackToAnEarlierOne) {
    mixer.SetFloat("MusicVolume", -12.0f);
    PLIXSettings::Instance()->MuteMusic();
    PLIXSettings::Instance()->UnmuteMusic();
    EXPECT_FLOAT_EQ(Decibels("MusicVolume"), 0.0f);
}

TEST_F(Settings, MutingMusicSilencesTheMenuTrackAndLeavesEffectsPlaying) {
    AudioClip clip("clip", 1000, 1, std::vector<float>(5000, 0.1f));
    GameObject& object = engine->activeScene()->CreateObject("GameController");
    AudioSource& menuTrackAudio = object.AddComponent<AudioSource>();
    menuTrackAudio.output = music;
    menuTrackAudio.clip = &clip;
    menuTrackAudio.SetVolume(0.8f);
    AudioSource& effects = object.AddComponent<AudioSource>();
    effects.output = sfx;

    menuTrackAudio.Play();
    effects.PlayOneShot(&clip, 0.9f);
    PLIXSettings::Instance()->MuteMusic();
    // The gain is the source volume times the group's, here 0.8 * 0. The plain decibel formula
    // would leave 0.0001 at -80 dB, so the group has to count -80 as full silence. No frame runs
    // in between: the switch reaches a sound already playing at once.
    EXPECT_FLOAT_EQ(backend->plays()[0].gain, 0.0f);
    EXPECT_FLOAT_EQ(backend->plays()[1].gain, 0.9f);

    PLIXSettings::Instance()->MuteAudio();
    PLIXSettings::Instance()->UnmuteMusic();
    EXPECT_FLOAT_EQ(backend->plays()[0].gain, 0.8f);
    EXPECT_FLOAT_EQ(backend->plays()[1].gain, 0.0f);
}

TEST_F(Settings, WakeUpAndStartEachSetSixtyFramesASecond) {
    EXPECT_EQ(Application::targetFrameRate(), -1);
    // Creating the singleton wakes it at once; its start step waits for the next frame.
    PLIXSettings::Instance();
    EXPECT_EQ(Application::targetFrameRate(), 60);
    // Another writer between the wake-up and the start: the start writes last.
    Application::SetTargetFrameRate(30);
    Frames(1);
    EXPECT_EQ(Application::targetFrameRate(), 60);
}

TEST_F(Settings, WithoutAMixerTheSwitchesSaySoAndChangeNothing) {
    // Clears the hook before the first Instance call, so the singleton comes up without a mixer.
    SingletonTemplate<PLIXSettings>::Set(nullptr);
    LogCapture log;
    PLIXSettings& settings = *PLIXSettings::Instance();
    settings.MuteMusic();
    settings.UnmuteAudio();
    EXPECT_EQ(log.Count("no audio mixer is configured"), 2);
    EXPECT_TRUE(MixerRecords().empty());
    EXPECT_FLOAT_EQ(music->gain(), 1.0f);
}

} // namespace
} // namespace bl::test
