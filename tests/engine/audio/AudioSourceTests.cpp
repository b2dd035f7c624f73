/*
 * Each test plays clips through AudioSource components on a headless engine and then reads back
 * what reached the output. The fixture's backend adds one PlayRecord per start, in start order, so
 * plays()[i] is the i-th sound started and keeps its stopped flag and current gain up to date.
 * Frames advances the engine when a sound has to run out or a destroyed object has to go. Trace
 * output is checked separately, through the records that the fixture's sink collects.
 */
#include "AudioTestSupport.h"

#include "engine/core/Log.h"
#include "engine/scene/GameObject.h"

#include <functional>

namespace bl::test {

namespace {

// The clips belong to the fixture and sources get raw pointers to them. As members of the derived
// class they are destroyed before the base destructor resets the engine, so sources still alive
// then outlast the clips they point at.
class AudioSourceTest : public AudioTest {
protected:
    // At the default rate of 1000 samples a second the two effects hold 500 samples each and the
    // track 2000, so lengths convert easily into frames: 0.5 s is 30 frames of 1/60 s.
    std::unique_ptr<AudioClip> plop = MakeClip("plopClip", 0.5);
    std::unique_ptr<AudioClip> gulp = MakeClip("gulpClip", 0.5);
    std::unique_ptr<AudioClip> track = MakeClip("menuTrack", 2.0);
};

TEST_F(AudioSourceTest, OneShotsOverlapAndNeitherStopsTheOther) {
    AudioSource& source = MakeSource("GameController");
    source.PlayOneShot(plop.get(), 0.85f);
    source.PlayOneShot(plop.get(), 0.6f);
    source.PlayOneShot(gulp.get(), 0.7f);

    // An ASSERT rather than an EXPECT, because the indexed reads below need three records to
    // exist.
    ASSERT_EQ(backend->plays().size(), 3u);
    for (const PlayRecord& play : backend->plays()) {
        EXPECT_FALSE(play.stopped) << play.clip;
        EXPECT_TRUE(play.oneShot);
        // The backend's stopped flag and the system's own list of voices are separate views of the
        // same start, and both must agree that it still sounds.
        EXPECT_TRUE(system->IsPlaying(play.id));
    }
    EXPECT_FLOAT_EQ(backend->plays()[0].volume, 0.85f);
    EXPECT_FLOAT_EQ(backend->plays()[1].volume, 0.6f);
    EXPECT_EQ(backend->plays()[2].clip, "gulpClip");
}

// Three starts give three records: 0 is the first Play, 1 the one-shot and 2 the second Play. Only
// record 0 may be stopped, because a restart replaces the voice of the source's own clip and
// leaves its one-shots alone.
TEST_F(AudioSourceTest, PlayRestartsItsOwnClipButLeavesOneShotsPlaying) {
    AudioSource& source = MakeSource("menuTrackAudio");
    source.clip = track.get();
    source.Play();
    source.PlayOneShot(plop.get());
    source.Play();

    ASSERT_EQ(backend->plays().size(), 3u);
    EXPECT_TRUE(backend->plays()[0].stopped);
    EXPECT_FALSE(backend->plays()[1].stopped);
    EXPECT_FALSE(backend->plays()[2].stopped);
    EXPECT_TRUE(source.isPlaying());

    // Stop ends everything the source plays.
    source.Stop();
    EXPECT_FALSE(source.isPlaying());
    for (const PlayRecord& play : backend->plays()) {
        EXPECT_TRUE(play.stopped) << play.id;
    }
}

TEST_F(AudioSourceTest, VoicesPlayForTheClipLengthOfUnpausedRealTime) {
    AudioSource& source = MakeSource("a");
    source.clip = track.get();  // 2 s
    source.Play();
    source.PlayOneShot(plop.get());  // 0.5 s
    // The voice id is taken from the backend's record, where index 1 is the one-shot because the
    // track was started first.
    const VoiceId shot = backend->plays()[1].id;

    // Scaled time does not matter: a paused game still hears its sounds out.
    Time::SetTimeScale(0.0f);
    // The checks sit on either side of the clip's end: 27 frames are 0.45 s, below 0.5 s, and the
    // 4 further ones make 31 frames or about 0.517 s.
    Frames(27, 1.0 / 60.0);  // 0.45 s
    EXPECT_TRUE(system->IsPlaying(shot));
    Frames(4, 1.0 / 60.0);  // 0.516 s
    EXPECT_FALSE(system->IsPlaying(shot));
    EXPECT_TRUE(source.isPlaying());

    // While audio is paused (the application in the background) nothing advances.
    system->SetPaused(true);
    EXPECT_TRUE(backend->paused());
    // These 180 frames are 3 s, more than the whole 2 s track, so the track would have ended here
    // if paused time counted.
    Frames(180, 1.0 / 60.0);
    EXPECT_TRUE(source.isPlaying());
    system->SetPaused(false);
    EXPECT_FALSE(backend->paused());
    // Only unpaused frames add up: 27 + 4 + 90 = 121 frames, one more than the 120 that make 2 s.
    Frames(90, 1.0 / 60.0);  // 2.016 s of unpaused time
    EXPECT_FALSE(source.isPlaying());
}

TEST_F(AudioSourceTest, LoopingClipPlaysUntilStopped) {
    AudioSource& source = MakeSource("menuTrackAudio");
    source.clip = plop.get();
    source.loop = true;
    source.Play();
    // 120 frames are 2 s, four times the length of the 0.5 s clip, so a voice that did not loop
    // would have ended long before the check.
    Frames(120);
    EXPECT_TRUE(source.isPlaying());
    EXPECT_TRUE(backend->plays()[0].loop);
    source.Stop();
    EXPECT_FALSE(source.isPlaying());
}

// The headless output keeps its own copies of the names, in blocks: records made before and after the
// names outgrow a block, and records of clips gone since, still read right.
TEST_F(AudioSourceTest, HeadlessRecordsKeepTheirNamesAfterTheClipsAreGone) {
    AudioSource& source = MakeSource("aSourceWithAFairlyLongNameForTheRecord", sfx);
    const int count = 400;
    std::vector<std::unique_ptr<AudioClip>> clips;
    // Each round starts two sounds, so the named clip of round i is record 2i and the shared plop
    // is record 2i + 1. Round 3, for example, fills records 6 and 7.
    for (int i = 0; i < count; ++i) {
        clips.push_back(MakeClip("clipWithALongishName[" + std::to_string(i) + "]", 0.01));
        source.PlayOneShot(clips.back().get(), 0.5f);
        source.PlayOneShot(plop.get(), 0.5f);
    }
    // Played out and forgotten by the audio system, then let go.
    Frames(2);
    clips.clear();
    // All 800 records must still be there, so this test also depends on the backend's record limit
    // being high enough not to drop any of them.
    ASSERT_EQ(backend->plays().size(), static_cast<size_t>(2 * count));
    for (int i = 0; i < count; ++i) {
        const PlayRecord& named = backend->plays()[static_cast<size_t>(2 * i)];
        EXPECT_EQ(named.clip, "clipWithALongishName[" + std::to_string(i) + "]");
        EXPECT_EQ(named.source, "aSourceWithAFairlyLongNameForTheRecord");
        EXPECT_EQ(named.group, "SFX");
        EXPECT_EQ(backend->plays()[static_cast<size_t>(2 * i + 1)].clip, "plopClip");
    }
}

// A long headless run plays many thousands of one-shots: the record of them stays bounded, while the music
// that still loops keeps its record, so that a later volume change still reaches it.
TEST_F(AudioSourceTest, TheHeadlessRecordStaysBoundedAndKeepsTheLoopingMusic) {
    AudioSource& song = MakeSource("menuTrackAudio");
    song.clip = track.get();
    song.loop = true;
    song.Play();
    AudioSource& effects = MakeSource("_audioSource");
    // The count is derived from the backend's limit, so the test goes well past it whatever its
    // value. With a limit of 100 there would be 500 one-shots, and between 100 and 201 records
    // would have to remain.
    const size_t played = 5 * NullAudioBackend::kKeptRecords;
    for (size_t i = 0; i < played; ++i) {
        effects.PlayOneShot(plop.get(), 0.5f);
    }
    // The extra one leaves room for the looping song, which is kept in addition to the recent
    // one-shots.
    EXPECT_LE(backend->plays().size(), 2 * NullAudioBackend::kKeptRecords + 1);
    EXPECT_GE(backend->plays().size(), NullAudioBackend::kKeptRecords);
    // Dropping old records must keep the order of the rest: the song was started first and stays
    // at index 0, while the newest one-shot stays at the back.
    ASSERT_TRUE(backend->plays()[0].loop);
    EXPECT_EQ(backend->plays()[0].source, "menuTrackAudio");
    EXPECT_EQ(backend->plays().back().clip, "plopClip");
    song.SetVolume(0.25f);
    EXPECT_FLOAT_EQ(backend->plays()[0].gain, 0.25f);
}

TEST_F(AudioSourceTest, VolumeAppliesAtOnceToEverythingTheSourcePlays) {
    AudioSource& source = MakeSource("a", sfx);
    AudioSource& other = MakeSource("b", sfx);
    source.clip = track.get();
    source.Play();
    source.PlayOneShot(plop.get(), 0.5f);
    other.PlayOneShot(plop.get(), 0.5f);

    // Gain is the source's volume times the volume of the shot, and it is recomputed for voices
    // already running. The track gets 0.4 x 1 = 0.4 and the one-shot 0.4 x 0.5 = 0.2. The other
    // source keeps 0.5, although it plays into the same group.
    source.SetVolume(0.4f);
    EXPECT_FLOAT_EQ(backend->plays()[0].gain, 0.4f);
    EXPECT_FLOAT_EQ(backend->plays()[1].gain, 0.2f);
    EXPECT_FLOAT_EQ(backend->plays()[2].gain, 0.5f);

    // Out-of-range volumes are held to [0, 1].
    source.SetVolume(3.0f);
    EXPECT_FLOAT_EQ(source.volume(), 1.0f);
    source.SetVolume(-1.0f);
    EXPECT_FLOAT_EQ(backend->plays()[0].gain, 0.0f);
}

TEST_F(AudioSourceTest, DisablingOrDestroyingTheObjectStopsItsVoices) {
    AudioSource& disabled = MakeSource("disabled");
    AudioSource& destroyed = MakeSource("destroyed");
    disabled.PlayOneShot(track.get());
    destroyed.PlayOneShot(track.get());

    // Disabling is checked with no frame in between, so the voice must stop within the call. The
    // destroyed object is checked only after a frame has run.
    disabled.gameObject().SetActive(false);
    EXPECT_TRUE(backend->plays()[0].stopped);
    EXPECT_FALSE(backend->plays()[1].stopped);

    Destroy(destroyed.gameObject());
    Frames(1);
    EXPECT_TRUE(backend->plays()[1].stopped);
}

TEST_F(AudioSourceTest, PlayOnAwakeStartsWhenTheSourceIsEnabled) {
    GameObject& object = engine->persistentScene().CreateObject("menuTrackAudio");
    // The object is inactive while the component is added and set up, so that the clip and
    // playOnAwake are in place before the source is first enabled. The empty list below confirms
    // that setting the fields starts nothing by itself.
    object.SetActive(false);
    AudioSource& source = object.AddComponent<AudioSource>();
    source.clip = track.get();
    source.playOnAwake = true;
    EXPECT_TRUE(backend->plays().empty());
    object.SetActive(true);
    ASSERT_EQ(backend->plays().size(), 1u);
    EXPECT_EQ(backend->plays()[0].clip, "menuTrack");
}

// A track fetched after the game starts: what the source was asked meanwhile decides whether it plays
// when the track arrives.
TEST_F(AudioSourceTest, AClipThatComesLaterPlaysIfTheSourceShouldBePlayingByThen) {
    // One row is one history between enabling the source and the arrival of its clip. The last
    // request wins: a Stop cancels the pending start, and a Play after it asks for it again.
    struct Case {
        const char* what;
        std::function<void(AudioSource&)> meanwhile;
        bool plays;
    };
    const Case cases[] = {
        {"played on awake", [](AudioSource&) {}, true},
        {"stopped", [](AudioSource& s) { s.Stop(); }, false},
        {"stopped, then played again",
         [](AudioSource& s) {
             s.Stop();
             s.Play();
         },
         true},
        {"disabled", [](AudioSource& s) { s.gameObject().SetActive(false); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Sources of earlier rows stay in the persistent scene, so the record is emptied to let
        // the counts below cover this row only.
        backend->ClearPlays();
        GameObject& object = engine->persistentScene().CreateObject(std::string("menuTrackAudio ") + c.what);
        object.SetActive(false);
        AudioSource& source = object.AddComponent<AudioSource>();
        // Marks the missing clip as expected. Without a clip, Play normally logs a message, and
        // the log count below must stay at zero here even for the row that calls Play explicitly.
        source.clipComesLater = true;
        source.playOnAwake = true;
        source.loop = true;
        // Capturing begins before the object is activated, so a message logged by the start on
        // awake would be counted too.
        LogCapture log;
        object.SetActive(true);
        c.meanwhile(source);
        EXPECT_TRUE(backend->plays().empty());
        source.ClipArrived(track.get());
        EXPECT_EQ(source.isPlaying(), c.plays);
        EXPECT_EQ(backend->plays().size(), c.plays ? 1u : 0u);
        EXPECT_EQ(log.Count("without a clip"), 0);
        // Afterwards it is a source like any other.
        source.Stop();
        // In the disabled row the object is still inactive at this point, and an explicit Play is
        // expected to start the clip all the same.
        source.Play();
        EXPECT_TRUE(source.isPlaying());
    }
}

// A null clip is tolerated in both ways of starting: no voice reaches the backend, and each call
// logs exactly one message of its own.
TEST_F(AudioSourceTest, MissingClipsPlayNothingAndSaySo) {
    AudioSource& source = MakeSource("a");
    LogCapture log;
    source.PlayOneShot(nullptr, 0.5f);
    source.Play();
    EXPECT_TRUE(backend->plays().empty());
    EXPECT_EQ(log.Count("PlayOneShot with no clip"), 1);
    EXPECT_EQ(log.Count("Play without a clip"), 1);
}

// The group a source plays into decides the type of its trace records: the effects group gives
// "sound" and the music group gives "music", whether the start came from Play or PlayOneShot.
TEST_F(AudioSourceTest, TracesEveryStartWithClipVolumeAndSourceName) {
    AudioSource& controller = MakeSource("GameController", sfx);
    // The trace name takes the place of the object's name in the record's source field, which is
    // why "_audioSource" and not "GameController" is expected below.
    controller.traceName = "_audioSource";
    AudioSource& menu = MakeSource("menuTrackAudio", music);
    menu.clip = track.get();
    menu.SetVolume(0.8f);

    controller.PlayOneShot(plop.get(), 0.85f);
    controller.clip = gulp.get();
    controller.Play();
    menu.Play();
    menu.Stop();
    // Stopping what is not playing is not a record.
    menu.Stop();

    const std::vector<TraceRecord> sounds = RecordsOf("sound");
    ASSERT_EQ(sounds.size(), 2u);
    EXPECT_EQ(sounds[0].fields["clip"], "plopClip");
    EXPECT_FLOAT_EQ(sounds[0].fields["volume"].get<float>(), 0.85f);
    EXPECT_EQ(sounds[0].fields["source"], "_audioSource");
    EXPECT_EQ(sounds[1].fields["clip"], "gulpClip");
    EXPECT_FLOAT_EQ(sounds[1].fields["volume"].get<float>(), 1.0f);

    const std::vector<TraceRecord> musicRecords = RecordsOf("music");
    // One play and one stop: the second Stop found nothing playing and must not add a third
    // record.
    ASSERT_EQ(musicRecords.size(), 2u);
    EXPECT_EQ(musicRecords[0].fields["op"], "play");
    EXPECT_FLOAT_EQ(musicRecords[0].fields["volume"].get<float>(), 0.8f);
    EXPECT_EQ(musicRecords[1].fields["op"], "stop");
}

TEST_F(AudioSourceTest, EngineTeardownStopsMusicWithoutARecord) {
    AudioSource& menu = MakeSource("menuTrackAudio", music);
    menu.clip = track.get();
    menu.loop = true;
    menu.Play();
    // Drops the record of the Play above, so whatever is in the list afterwards can only come from
    // the teardown.
    records.clear();
    // The sink is still installed while the engine goes, so a stop record would be caught. The
    // fixture's backend and system pointers are invalid from here on, and its destructor resets an
    // engine pointer that is already null.
    engine.reset();
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(AudioSystem::Current(), nullptr);
}

} // namespace

} // namespace bl::test
