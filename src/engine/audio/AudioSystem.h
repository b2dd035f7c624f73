#pragma once
// The engine's audio: the voices that sources play, their levels through the mixer groups, pausing,
// and the `sound` and `music` trace records. InstallAudio gives an engine its audio system with a
// backend (SdlAudioBackend to be heard, NullAudioBackend to record); AudioSource is the way in for
// game code. A voice plays from its start for its clip's length of unpaused real time, or until
// stopped; looping voices play until stopped. Main thread only.

#include "engine/audio/AudioBackend.h"

#include <memory>
#include <string>
#include <vector>

namespace bl {

class AudioClip;
class AudioSource;
class Engine;

class AudioSystem {
public:
    explicit AudioSystem(std::unique_ptr<AudioBackend> backend);
    ~AudioSystem();
    AudioSystem(const AudioSystem&) = delete;
    AudioSystem& operator=(const AudioSystem&) = delete;

    /// The system of the running engine, or nullptr when audio is not installed.
    static AudioSystem* Current() { return s_current; }

    AudioBackend& backend() const { return *_backend; }

    /// Starts `clip` on `source`; returns the new voice (0 when nothing could start).
    VoiceId Play(AudioSource& source, const AudioClip& clip, float volumeScale, bool oneShot, bool loop);
    void Stop(VoiceId id);
    /// Stops every voice of `source`.
    void StopAll(const AudioSource& source);
    bool IsPlaying(VoiceId id) const;

    /// Re-levels every voice after a mixer change, or the voices of one source after its volume changed.
    void RefreshGains();
    void RefreshGains(const AudioSource& source);

    /// Pauses or resumes all audio (the application going to the background and coming back).
    void SetPaused(bool paused);
    bool paused() const { return _paused; }

    /// Once per frame: forgets finished voices and lets the backend keep house.
    void Update();

private:
    struct Voice {
        VoiceId id;
        const AudioSource* source;
        const AudioClip* clip;
        float volumeScale;
        bool loop;
        // Seconds on the audio clock at which the voice has played out.
        double end;
    };

    double Clock() const;
    float GainOf(const Voice& voice) const;
    bool Live(const Voice& voice) const;

    static inline AudioSystem* s_current = nullptr;

    std::unique_ptr<AudioBackend> _backend;
    std::vector<Voice> _voices;
    VoiceId _nextVoice = 1;
    bool _paused = false;
    double _pausedAt = 0.0;
    double _pausedTotal = 0.0;
};

/// Gives `engine` an audio system with `backend`, updated at the start of every frame, and makes it
/// current. It lives as long as the engine.
AudioSystem& InstallAudio(Engine& engine, std::unique_ptr<AudioBackend> backend);

} // namespace bl
