/*
 * Chooses a clip by index and plays it through the audio source that Awake finds on the same
 * object. Without that source both operations return silently, after the one error Awake logs.
 */
#include "game/KX_2DAudioController.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/scene/GameObject.h"

#include <string>

namespace bl::game {

void KX_2DAudioController::Awake() {
    _audioSource = gameObject().GetComponent<AudioSource>();
    if (_audioSource == nullptr) {
        Log::Error("KX_2DAudioController on " + gameObject().name() + ": no audio source on the object");
    }
}

void KX_2DAudioController::SetCuurentAudioClip(int index) {
    if (_audioSource == nullptr) {
        return;
    }
    // The sign is tested first, so the cast sees only 0 or more; with three clips, 0 to 2 pass.
    if (index < 0 || static_cast<size_t>(index) >= audioClips.size()) {
        Log::Error("KX_2DAudioController on " + gameObject().name() + ": clip index " + std::to_string(index) +
                   " is outside audioClips (" + std::to_string(audioClips.size()) + " clips); the clip is unchanged");
        return;
    }
    _audioSource->clip = audioClips[static_cast<size_t>(index)];
}

void KX_2DAudioController::PlayCurrentAudioClip(float volume) {
    if (_audioSource == nullptr) {
        return;
    }
    // The choice is kept in the source itself, so a clip assigned there directly also counts as
    // current.
    if (_audioSource->clip == nullptr) {
        Log::Warning("KX_2DAudioController on " + gameObject().name() + ": no current clip; nothing plays");
        return;
    }
    _audioSource->PlayOneShot(_audioSource->clip, volume);
}

} // namespace bl::game
