/*
 * Checks how decibel values set on the mixer reach the gain of its groups and of sounds already
 * playing. The tests set a parameter by name, then read the outcome from the group, from the
 * backend's list of plays or from the "mixer" trace records.
 */
#include "AudioTestSupport.h"

#include "engine/core/Log.h"

#include <cmath>

namespace bl::test {

namespace {

class AudioMixerTest : public AudioTest {
protected:
    std::unique_ptr<AudioClip> clip = MakeClip("clip", 1.0);
};

TEST_F(AudioMixerTest, DecibelsBecomeLinearGainWithMinus80Silent) {
    struct Case {
        float decibels;
        float storedDecibels;
        float gain;
        bool warns;
    };
    // Gain is 10^(dB/20), so -20 gives 0.1, but -80 gives exactly 0 and not 0.0001, which the
    // tolerance of 1e-5 tells apart. Values outside the range are stored clamped; NaN becomes -80.
    const Case cases[] = {
        {0.0f, 0.0f, 1.0f, false},
        {-80.0f, -80.0f, 0.0f, false},
        {-6.0206f, -6.0206f, 0.5f, false},
        {-20.0f, -20.0f, 0.1f, false},
        {-120.0f, -80.0f, 0.0f, true},
        {6.0f, 0.0f, 1.0f, true},
        {NAN, -80.0f, 0.0f, true},
    };
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_TRUE(mixer.SetFloat("SFXVolume", c.decibels));
        // A value no case uses, so a GetFloat that writes nothing is noticed.
        float read = 1234.0f;
        EXPECT_TRUE(mixer.GetFloat("SFXVolume", read));
        EXPECT_FLOAT_EQ(read, c.storedDecibels) << c.decibels;
        EXPECT_NEAR(sfx->gain(), c.gain, 1e-5f) << c.decibels;
        EXPECT_EQ(log.Count("outside [-80, 0]"), c.warns ? 1 : 0) << c.decibels;
    }
    // The other group was never touched.
    EXPECT_FLOAT_EQ(music->gain(), 1.0f);
}

TEST_F(AudioMixerTest, UnknownParameterChangesNothing) {
    LogCapture log;
    EXPECT_FALSE(mixer.SetFloat("MasterVolume", -80.0f));
    float read = 7.0f;
    EXPECT_FALSE(mixer.GetFloat("MasterVolume", read));
    EXPECT_FLOAT_EQ(read, 7.0f);
    EXPECT_EQ(log.Count("no exposed parameter \"MasterVolume\""), 1);
    EXPECT_FLOAT_EQ(music->gain(), 1.0f);
    EXPECT_FLOAT_EQ(sfx->gain(), 1.0f);
    EXPECT_TRUE(RecordsOf("mixer").empty());
}

TEST_F(AudioMixerTest, MutingAGroupSilencesWhatPlaysThroughItAtOnceAndOnlyThat) {
    AudioSource& menu = MakeSource("menuTrackAudio", music);
    AudioSource& effects = MakeSource("_audioSource", sfx);
    menu.clip = clip.get();
    menu.SetVolume(0.8f);
    menu.Play();
    effects.PlayOneShot(clip.get(), 0.5f);

    mixer.SetFloat("MusicVolume", AudioMixer::kSilentDecibels);
    // Plays are listed in the order they started: 0 is the menu, 1 the effect.
    EXPECT_FLOAT_EQ(backend->plays()[0].gain, 0.0f);
    EXPECT_FLOAT_EQ(backend->plays()[1].gain, 0.5f);

    // A start while muted is silent too; unmuting brings back full level, not an earlier one.
    menu.Play();
    EXPECT_FLOAT_EQ(backend->plays()[2].gain, 0.0f);
    mixer.SetFloat("MusicVolume", -10.0f);
    mixer.SetFloat("MusicVolume", AudioMixer::kSilentDecibels);
    mixer.SetFloat("MusicVolume", AudioMixer::kFullDecibels);
    // The source's volume 0.8 times the full group gain 1; the -10 set in between leaves no trace.
    EXPECT_FLOAT_EQ(backend->plays()[2].gain, 0.8f);

    const std::vector<TraceRecord> changes = RecordsOf("mixer");
    // One record for each of the four SetFloat calls: -80, -10, -80 and 0.
    ASSERT_EQ(changes.size(), 4u);
    EXPECT_EQ(changes[0].fields["param"], "MusicVolume");
    EXPECT_FLOAT_EQ(changes[0].fields["value"].get<float>(), -80.0f);
    EXPECT_FLOAT_EQ(changes[3].fields["value"].get<float>(), 0.0f);
}

} // namespace

} // namespace bl::test
