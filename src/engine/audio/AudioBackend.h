#pragma once
// What the audio system asks of an output: start, stop and re-level voices, pause everything. The
// system decides what plays and for how long; a backend only makes it heard (SdlAudioBackend) or
// writes it down (NullAudioBackend). Main thread only.

#include <cstdint>
#include <string_view>

namespace bl {

class AudioClip;
class AudioMixerGroup;

/// One playing instance of a clip; ids are never reused within a run. 0 is no voice.
using VoiceId = uint64_t;

struct VoiceStart {
    VoiceId id = 0;
    const AudioClip* clip = nullptr;
    /// Linear output level in [0, 1]: the source's volume × the one-shot's scale × the group's gain.
    float gain = 1.0f;
    bool loop = false;
    bool oneShot = false;
    /// The level the caller asked for: the one-shot's volume scale, or the source's volume for Play.
    float volume = 1.0f;
    /// The name of the source, and its group (nullptr: straight to the output).
    std::string_view source;
    const AudioMixerGroup* group = nullptr;
};

class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    virtual void Start(const VoiceStart& voice) = 0;
    /// Stops a voice at once; an unknown or finished voice is ignored.
    virtual void Stop(VoiceId id) = 0;
    virtual void SetGain(VoiceId id, float gain) = 0;
    /// Pauses or resumes every voice, including those started while paused.
    virtual void SetPaused(bool paused) = 0;
    /// Once per frame: housekeeping such as finished voices and a lost or returning device.
    virtual void Update() {}
    /// Gets `clip` ready to start at once (converted to the output's form), working for about
    /// `budgetSeconds` (at least one piece); true once it is. A backend that needs nothing says true.
    virtual bool Prepare(const AudioClip& clip, double budgetSeconds) {
        (void)clip;
        (void)budgetSeconds;
        return true;
    }
};

} // namespace bl
