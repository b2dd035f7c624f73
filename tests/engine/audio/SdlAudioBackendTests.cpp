// The SDL output on SDL's dummy audio driver, which opens a device that plays into nothing; a device
// removal and return are posted as the SDL events that a real one would cause.

#include "engine/audio/AudioClip.h"
#include "engine/audio/SdlAudioBackend.h"
#include "engine/core/Log.h"

#include <SDL.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <gtest/gtest.h>
#include <memory>

namespace bl {

namespace {

class SdlAudioBackendTest : public ::testing::Test {
protected:
    SdlAudioBackendTest() { setenv("SDL_AUDIODRIVER", "dummy", 1); }
    ~SdlAudioBackendTest() override { unsetenv("SDL_AUDIODRIVER"); }

    static VoiceStart Voice(VoiceId id, const AudioClip& clip, float gain, bool loop = false) {
        VoiceStart start;
        start.id = id;
        start.clip = &clip;
        start.gain = gain;
        start.loop = loop;
        start.oneShot = !loop;
        start.source = "test";
        return start;
    }
    static void PostDevice(Uint32 type) {
        SDL_Event event{};
        event.type = type;
        event.adevice.type = type;
        event.adevice.which = 2;
        event.adevice.iscapture = 0;
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }

    // Long enough to be still playing whatever the test does.
    AudioClip clip{"long", 44100, 1, std::vector<float>(44100 * 10, 0.2f)};
    AudioClip loop{"loop", 44100, 2, std::vector<float>(2 * 4410, 0.2f)};
};

TEST_F(SdlAudioBackendTest, OneShotsOverlapBeyondTheFirstChannels) {
    SdlAudioBackend backend;
    ASSERT_TRUE(backend.deviceOpen());
    for (VoiceId id = 1; id <= 40; ++id) {
        backend.Start(Voice(id, clip, 0.5f));
    }
    for (VoiceId id = 1; id <= 40; ++id) {
        EXPECT_TRUE(backend.Sounding(id)) << id;
    }
    EXPECT_EQ(backend.ChannelVolume(1), 64);

    backend.SetGain(3, 1.0f);
    EXPECT_EQ(backend.ChannelVolume(3), 128);
    backend.SetGain(4, 0.0f);
    EXPECT_EQ(backend.ChannelVolume(4), 0);

    backend.Stop(2);
    EXPECT_FALSE(backend.Sounding(2));
    EXPECT_TRUE(backend.Sounding(1));
    // Stopping twice or an unknown voice is harmless.
    backend.Stop(2);
    backend.Stop(999);
    backend.Update();
    EXPECT_TRUE(backend.Sounding(40));
}

TEST_F(SdlAudioBackendTest, NoDeviceIsSilentAfterOneLineAndOpensWhenOneIsAnnounced) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    LogCapture log;
    SdlAudioBackend backend;
    EXPECT_FALSE(backend.deviceOpen());
    backend.Start(Voice(1, loop, 0.5f, true));
    backend.Start(Voice(2, clip, 0.5f));
    backend.SetGain(1, 0.25f);
    backend.Update();
    backend.Update();
    EXPECT_FALSE(backend.Sounding(1));
    EXPECT_EQ(log.Count("audio: no output device"), 1);
    EXPECT_EQ(log.Lines().size(), 1u);

    setenv("SDL_AUDIODRIVER", "dummy", 1);
    PostDevice(SDL_AUDIODEVICEADDED);
    backend.Update();
    ASSERT_TRUE(backend.deviceOpen());
    // The loop waited for the device at its latest level; the one-shot is gone.
    EXPECT_TRUE(backend.Sounding(1));
    EXPECT_EQ(backend.ChannelVolume(1), 32);
    EXPECT_FALSE(backend.Sounding(2));
    EXPECT_EQ(log.Count("audio: output device opened"), 1);
}

// Whatever the process writes to its stderr while it lives: what a player sees in the terminal.
class StderrCapture {
public:
    StderrCapture() {
        std::fflush(stderr);
        _saved = dup(2);
        _file = std::tmpfile();
        dup2(fileno(_file), 2);
    }
    ~StderrCapture() { Restore(); }
    std::string Restore() {
        if (_saved < 0) {
            return _text;
        }
        std::fflush(stderr);
        dup2(_saved, 2);
        close(_saved);
        _saved = -1;
        std::rewind(_file);
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, _file)) > 0;) {
            _text.append(buffer, n);
        }
        std::fclose(_file);
        return _text;
    }

private:
    int _saved = -1;
    std::FILE* _file = nullptr;
    std::string _text;
};

// On a machine without a sound card, ALSA's own complaints never reach the terminal, neither at start
// nor when a device is looked for again: only our one line does.
TEST_F(SdlAudioBackendTest, NoSoundCardGivesOurOneLineAndNoAlsaChatter) {
    setenv("SDL_AUDIODRIVER", "alsa", 1);
    std::string text;
    bool opened = false;
    {
        StderrCapture capture;
        SdlAudioBackend backend;
        opened = backend.deviceOpen();
        for (int retry = 0; retry < 3; ++retry) {
            PostDevice(SDL_AUDIODEVICEADDED);
            backend.Update();
        }
        text = capture.Restore();
    }
    if (opened) {
        GTEST_SKIP() << "ALSA opened a device here: " << text;
    }
    EXPECT_EQ(text.find("ALSA lib"), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_NE(text.find("audio: no output device"), std::string::npos) << text;
}

TEST_F(SdlAudioBackendTest, RemovedDeviceIsReopenedAndTheMusicPlaysOn) {
    SdlAudioBackend backend;
    ASSERT_TRUE(backend.deviceOpen());
    backend.Start(Voice(1, loop, 0.75f, true));
    backend.Start(Voice(2, clip, 0.5f));
    backend.SetPaused(true);
    backend.Start(Voice(4, clip, 0.5f));
    EXPECT_TRUE(backend.ChannelPaused(4));

    LogCapture log;
    PostDevice(SDL_AUDIODEVICEREMOVED);
    backend.Update();
    ASSERT_TRUE(backend.deviceOpen());
    EXPECT_TRUE(backend.Sounding(1));
    EXPECT_EQ(backend.ChannelVolume(1), 96);
    EXPECT_FALSE(backend.Sounding(2));
    EXPECT_EQ(log.Count("was removed"), 1);
    // Still paused after the reopen, as the game asked.
    EXPECT_TRUE(backend.ChannelPaused(1));
    backend.SetPaused(false);
    EXPECT_FALSE(backend.ChannelPaused(1));
    backend.Start(Voice(3, clip, 1.0f));
    EXPECT_TRUE(backend.Sounding(3));
}

TEST_F(SdlAudioBackendTest, DestroyedClipIsDroppedWithItsVoices) {
    SdlAudioBackend backend;
    ASSERT_TRUE(backend.deviceOpen());
    auto shortLived = std::make_unique<AudioClip>("gone", 44100, 1, std::vector<float>(44100 * 10, 0.2f));
    backend.Start(Voice(1, *shortLived, 1.0f));
    ASSERT_TRUE(backend.Sounding(1));
    shortLived.reset();
    backend.Update();
    EXPECT_FALSE(backend.Sounding(1));

    // A new clip at whatever address is converted afresh.
    AudioClip replacement("new", 22050, 1, std::vector<float>(22050 * 10, 0.1f));
    backend.Start(Voice(2, replacement, 1.0f));
    EXPECT_TRUE(backend.Sounding(2));
}

} // namespace

} // namespace bl
