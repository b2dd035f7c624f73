#include "AudioTestSupport.h"

#include "engine/audio/AudioTweens.h"
#include "engine/core/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/tween/Sequence.h"
#include "engine/tween/TweenEngine.h"

namespace bl::test {

namespace {

class AudioTweensTest : public AudioTest {
protected:
    AudioTweensTest() { InstallTweens(*engine); }
    std::unique_ptr<AudioClip> track = MakeClip("menuTrackAudio", 60.0);
    std::unique_ptr<AudioClip> plop = MakeClip("plopClip", 0.1);
    std::unique_ptr<AudioClip> gulp = MakeClip("gulpClip", 0.1);
};

TEST_F(AudioTweensTest, VolumeStepFadesWhatIsPlaying) {
    AudioSource& menu = MakeSource("menuTrackAudio");
    menu.clip = track.get();
    menu.Play();
    // The menu music's fade as the menu is left: from 0.8 to silence in 0.5 s, linear here.
    Tweens::Volume(menu, 0.0f, 0.5).From(0.8f).SetEase(Ease::Linear).Start();
    Frames(15);  // 0.25 s
    EXPECT_NEAR(menu.volume(), 0.4f, 0.02f);
    EXPECT_NEAR(backend->plays()[0].gain, menu.volume(), 1e-6f);
    Frames(20);
    EXPECT_FLOAT_EQ(menu.volume(), 0.0f);
    EXPECT_FLOAT_EQ(backend->plays()[0].gain, 0.0f);
    // Still playing, silently, until someone stops it.
    EXPECT_TRUE(menu.isPlaying());
}

TEST_F(AudioTweensTest, VolumeStepEndsQuietlyWithItsSource) {
    AudioSource& menu = MakeSource("menuTrackAudio");
    Tweens::Volume(menu, 0.0f, 1.0).Start();
    Frames(5);
    Destroy(menu.gameObject());
    // Would touch a destroyed source if the step did not end with it.
    Frames(90);
    SUCCEED();
}

TEST_F(AudioTweensTest, OneShotsInASequenceFollowScaledTime) {
    // A clip at a volume at a time: the pattern of the characters' sounds.
    AudioSource& source = MakeSource("GameController");
    Sequence::Create()
        .ChainCallback([&] { source.PlayOneShot(plop.get(), 0.85f); })
        .ChainDelay(0.2)
        .ChainCallback([&] { source.PlayOneShot(gulp.get(), 0.7f); })
        .Start();
    Frames(1);
    ASSERT_EQ(backend->plays().size(), 1u);
    // A pause in between holds the second sound back.
    Time::SetTimeScale(0.0f);
    Frames(60);
    EXPECT_EQ(backend->plays().size(), 1u);
    Time::SetTimeScale(1.0f);
    Frames(13);
    ASSERT_EQ(backend->plays().size(), 2u);
    EXPECT_EQ(backend->plays()[1].clip, "gulpClip");
    EXPECT_NEAR(backend->plays()[1].time - backend->plays()[0].time, 0.2, 1.0 / 60.0 + 1e-9);
    EXPECT_FALSE(backend->plays()[0].stopped);
}

} // namespace

} // namespace bl::test
