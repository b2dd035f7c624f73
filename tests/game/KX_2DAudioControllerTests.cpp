/*
 * Tests the controller that plays one chosen clip from a list through the AudioSource on its own
 * object. Sound goes to a NullAudioBackend, whose list of plays is what the tests check. A clip
 * has to be chosen before it can be played, and refused calls show up as log lines.
 */
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/audio/NullAudioBackend.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "game/KX_2DAudioController.h"

#include <gtest/gtest.h>
#include <memory>

namespace bl::game {
namespace {

class AudioControllerTest : public ::testing::Test {
protected:
    AudioControllerTest() {
        Time::Reset();
        engine = std::make_unique<Engine>();
        auto owned = std::make_unique<NullAudioBackend>();
        // The pointer is taken before the move; afterwards it only observes, and the tests use it
        // while the engine is alive.
        backend = owned.get();
        InstallAudio(*engine, std::move(owned));
    }
    ~AudioControllerTest() override {
        // The engine is destroyed before the clips, which its controllers point to.
        engine.reset();
        Time::Reset();
    }

    KX_2DAudioController& MakeController(bool withSource = true) {
        GameObject& object = engine->persistentScene().CreateObject("buttonSounds");
        // The source comes before the controller, which looks for it while it is being added;
        // without one, the log line appears at once.
        if (withSource) {
            object.AddComponent<AudioSource>();
        }
        KX_2DAudioController& controller = object.AddComponent<KX_2DAudioController>();
        controller.audioClips = {&click, &chime};
        return controller;
    }

    AudioClip click{"audioClips[0]", 1000, 1, std::vector<float>(500, 0.1f)};
    AudioClip chime{"audioClips[1]", 1000, 1, std::vector<float>(500, 0.1f)};
    std::unique_ptr<Engine> engine;
    NullAudioBackend* backend = nullptr;
};

TEST_F(AudioControllerTest, PlaysTheChosenClipAsOverlappingOneShots) {
    KX_2DAudioController& controller = MakeController();
    controller.SetCuurentAudioClip(1);
    controller.PlayCurrentAudioClip(0.7f);
    controller.PlayCurrentAudioClip(0.3f);
    controller.SetCuurentAudioClip(0);
    controller.PlayCurrentAudioClip(1.0f);

    ASSERT_EQ(backend->plays().size(), 3u);
    const char* clips[] = {"audioClips[1]", "audioClips[1]", "audioClips[0]"};
    const float volumes[] = {0.7f, 0.3f, 1.0f};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(backend->plays()[i].clip, clips[i]);
        EXPECT_FLOAT_EQ(backend->plays()[i].volume, volumes[i]);
        EXPECT_TRUE(backend->plays()[i].oneShot);
        // Changing the clip and playing again leaves the earlier plays running.
        EXPECT_FALSE(backend->plays()[i].stopped);
    }
}

TEST_F(AudioControllerTest, AnIndexOutsideTheClipsKeepsTheCurrentClip) {
    KX_2DAudioController& controller = MakeController();
    controller.SetCuurentAudioClip(0);
    // With two clips the valid indexes are 0 and 1, so 2 is the first one past the end.
    for (const int index : {-1, 2, 1000}) {
        LogCapture log;
        controller.SetCuurentAudioClip(index);
        EXPECT_EQ(log.Count("is outside audioClips"), 1) << index;
    }
    controller.PlayCurrentAudioClip(0.5f);
    ASSERT_EQ(backend->plays().size(), 1u);
    EXPECT_EQ(backend->plays()[0].clip, "audioClips[0]");
}

TEST_F(AudioControllerTest, NothingPlaysWithoutACurrentClipOrASource) {
    KX_2DAudioController& controller = MakeController();
    {
        LogCapture log;
        controller.PlayCurrentAudioClip(0.5f);
        EXPECT_EQ(log.Count("no current clip"), 1);
    }
    LogCapture log;
    KX_2DAudioController& orphan = MakeController(false);
    EXPECT_EQ(log.Count("no audio source on the object"), 1);
    // A valid clip is chosen, so the missing source is the only thing that keeps this one silent.
    orphan.SetCuurentAudioClip(0);
    orphan.PlayCurrentAudioClip(0.5f);
    // Covers both controllers, since they share the backend.
    EXPECT_TRUE(backend->plays().empty());
}

} // namespace
} // namespace bl::game
