#pragma once
// The audible output: SDL_mixer, one mixer channel per voice, so one-shots overlap; more channels are
// allocated when all are busy. Clips are converted to the device's format on first play, or ahead of it
// a slice at a time by Prepare, and kept until the clip is destroyed or the device closes.
//
// Without an audio device the game runs silently after one log line. When the device goes away during
// play (SDL reports its removal) the output closes; it reopens when a device is announced, or on a retry
// every two seconds, and looping voices (the music) start again from their beginning. One-shots that
// started while there was no device are dropped.
//
// One instance at a time: SDL_mixer is global. Main thread only, except the SDL event watch, which only
// sets flags.

#include "engine/audio/AudioBackend.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

struct Mix_Chunk;
struct _SDL_AudioStream;
typedef struct _SDL_AudioStream SDL_AudioStream;
union SDL_Event;

namespace bl {

class SdlAudioBackend : public AudioBackend {
public:
    /// Opens the default output device (or tries to, see above).
    SdlAudioBackend();
    ~SdlAudioBackend() override;
    SdlAudioBackend(const SdlAudioBackend&) = delete;
    SdlAudioBackend& operator=(const SdlAudioBackend&) = delete;

    void Start(const VoiceStart& voice) override;
    void Stop(VoiceId id) override;
    void SetGain(VoiceId id, float gain) override;
    void SetPaused(bool paused) override;
    void Update() override;
    bool Prepare(const AudioClip& clip, double budgetSeconds) override;

    /// Whether a device is open and sounding.
    bool deviceOpen() const { return _open; }
    /// Whether the voice is audible now: started on a mixer channel that still plays it.
    bool Sounding(VoiceId id) const;
    /// The mixer level of a sounding voice, 0 to 128; −1 when it is not sounding.
    int ChannelVolume(VoiceId id) const;
    /// Whether a sounding voice's channel is paused.
    bool ChannelPaused(VoiceId id) const;

private:
    struct Voice {
        const void* clipKey = nullptr;
        std::weak_ptr<const void> clipLife;
        const class AudioClip* clip = nullptr;
        float gain = 1.0f;
        bool loop = false;
        int channel = -1;
    };
    struct Chunk {
        std::weak_ptr<const void> life;
        Mix_Chunk* chunk = nullptr;
    };

    // A clip on its way to the device's format.
    struct Conversion {
        const class AudioClip* clip = nullptr;
        std::weak_ptr<const void> life;
        SDL_AudioStream* stream = nullptr;
        size_t nextFrame = 0;
        std::vector<uint8_t> converted;
    };
    static int WatchEvents(void* self, SDL_Event* event);
    /// Converts the next slice of the clip under conversion; true once it is a chunk in _chunks.
    bool ConvertSlice();
    /// Begins converting `clip` (dropping any other conversion); false, with a log line, if it cannot.
    bool StartConversion(const class AudioClip& clip);
    void DropConversion();

    bool TryOpen();
    void Close();
    Mix_Chunk* ChunkFor(const class AudioClip& clip);
    bool StartOnChannel(VoiceId id, Voice& voice);
    void ForgetFinished();
    void FreeExpiredChunks();

    bool _open = false;
    bool _sdlAudio = false;
    bool _reportedMissing = false;
    bool _paused = false;
    uint64_t _lastAttemptMs = 0;
    std::atomic<bool> _deviceRemoved{false};
    std::atomic<bool> _deviceAdded{false};
    std::unordered_map<VoiceId, Voice> _voices;
    std::unordered_map<const void*, Chunk> _chunks;
    Conversion _conversion;
    std::vector<VoiceId> _channelVoice;
};

} // namespace bl
