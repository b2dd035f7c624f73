#include "content/sounds/GameMixer.h"

namespace bl::content {

AudioMixer& GameMixer() {
    static AudioMixer* mixer = [] {
        // Never destroyed: sources of the last scenes may still be torn down after static destructors.
        auto* made = new AudioMixer("GameMixer");
        made->AddGroup(kMusicGroup, "MusicVolume", AudioGroupRole::Music);
        made->AddGroup(kSfxGroup, "SFXVolume", AudioGroupRole::Effects);
        return made;
    }();
    return *mixer;
}

} // namespace bl::content
