/*
 * Routes the four volume switches through one helper, which gives the mixer a parameter name and a
 * level in decibels. An instance that fails to register leaves Awake before it touches the frame
 * rate.
 */
#include "plix/singletons/PLIXSettings.h"

#include "engine/audio/AudioMixer.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"

#include <string>

namespace bl::plix {

void PLIXSettings::Awake() {
    if (!RegisterInstance()) {
        return;
    }
    Application::SetTargetFrameRate(kTargetFrameRate);
}

void PLIXSettings::Start() {
    Application::SetTargetFrameRate(kTargetFrameRate);
}

void PLIXSettings::SetVolume(const char* parameter, float decibels) {
    // The mixer is handed in from outside and can be null; the call then logs the parameter's name
    // and changes nothing.
    if (_audioMixer == nullptr) {
        Log::Error(std::string("PLIXSettings: no audio mixer is configured; ") + parameter + " is not set");
        return;
    }
    _audioMixer->SetFloat(parameter, decibels);
}

void PLIXSettings::MuteMusic() { SetVolume(kMusicVolume, bl::AudioMixer::kSilentDecibels); }
void PLIXSettings::UnmuteMusic() { SetVolume(kMusicVolume, bl::AudioMixer::kFullDecibels); }
void PLIXSettings::MuteAudio() { SetVolume(kSfxVolume, bl::AudioMixer::kSilentDecibels); }
void PLIXSettings::UnmuteAudio() { SetVolume(kSfxVolume, bl::AudioMixer::kFullDecibels); }

} // namespace bl::plix
