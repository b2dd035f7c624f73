/*
 * Turns a component's requests into voices of the current AudioSystem. Only the id of Play's voice
 * is remembered; one-shots are reached later through the source pointer that the system keeps with
 * each voice. A Play that comes before its clip is held as a flag, which ClipArrived acts on and
 * Stop clears. Disabling and destroying both go through Stop, so the system keeps no voice that
 * points to a destroyed source.
 */
#include "engine/audio/AudioSource.h"

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Log.h"
#include "engine/core/Trace.h"
#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"

#include <algorithm>
#include <cmath>

namespace bl {

namespace {

AudioSystem* System() {
    AudioSystem* system = AudioSystem::Current();
    // Static, so the warning appears once per run and not once per source.
    static bool warned = false;
    if (system == nullptr && !warned) {
        warned = true;
        Log::Warning("AudioSource: no audio system is installed; sounds are not played");
    }
    return system;
}

} // namespace

const std::string& AudioSource::TraceName() const {
    return traceName.empty() ? gameObject().name() : traceName;
}

void AudioSource::SetVolume(float volume) {
    _volume = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 0.0f;
    if (AudioSystem* system = AudioSystem::Current()) {
        system->RefreshGains(*this);
    }
}

void AudioSource::Play() {
    // Tested before the missing-clip warning, since a clip still on its way is no mistake.
    if (clip == nullptr && clipComesLater) {
        _playWanted = true;
        return;
    }
    if (clip == nullptr) {
        Log::Warning("AudioSource " + TraceName() + ": Play without a clip; nothing plays");
        return;
    }
    AudioSystem* system = System();
    if (system == nullptr) {
        return;
    }
    // Ends the earlier voice first so that a restart does not overlap itself; an id of 0 or of a
    // finished voice is ignored.
    system->Stop(_playVoice);
    _playVoice = system->Play(*this, *clip, 1.0f, false, loop);
}

void AudioSource::Stop() {
    // Cleared before the system check, so a pending Play is forgotten even without audio.
    _playWanted = false;
    AudioSystem* system = AudioSystem::Current();
    if (system == nullptr) {
        return;
    }
    // Has to be read before StopAll, which removes the voice. A second Stop, as when OnDestroy
    // follows OnDisable, finds id 0 and traces nothing more.
    const bool wasPlaying = system->IsPlaying(_playVoice);
    system->StopAll(*this);
    _playVoice = 0;
    // Objects torn down with the engine stop without a record: the run's records have ended by then.
    if (wasPlaying && output != nullptr && output->role() == AudioGroupRole::Music && Trace::Enabled() &&
        !Engine::ShuttingDown()) {
        Trace::Emit("music", {{"op", "stop"}, {"volume", _volume}});
    }
}

void AudioSource::PlayOneShot(const AudioClip* oneShot, float volumeScale) {
    if (oneShot == nullptr) {
        Log::Error("AudioSource " + TraceName() + ": PlayOneShot with no clip; nothing plays");
        return;
    }
    if (AudioSystem* system = System()) {
        system->Play(*this, *oneShot, volumeScale, true, false);
    }
}

bool AudioSource::isPlaying() const {
    const AudioSystem* system = AudioSystem::Current();
    return system != nullptr && system->IsPlaying(_playVoice);
}

void AudioSource::ClipArrived(const AudioClip* arrived) {
    clip = arrived;
    // Cleared before Play is called, so that Play takes its normal path.
    clipComesLater = false;
    if (_playWanted && clip != nullptr && gameObject().activeInHierarchy()) {
        _playWanted = false;
        Play();
    }
}

void AudioSource::OnEnable() {
    if (playOnAwake && (clip != nullptr || clipComesLater)) {
        Play();
    }
}

void AudioSource::OnDisable() {
    Stop();
}

void AudioSource::OnDestroy() {
    Stop();
}

} // namespace bl
