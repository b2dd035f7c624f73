#pragma once
// The game's mixer: a music group ("Music", exposed as "MusicVolume") for the menu track and a
// sound-effect group ("SFX", exposed as "SFXVolume") for everything else, both at 0 dB at first. One
// per process; it outlives every scene. Main thread only.

#include "engine/audio/AudioMixer.h"

namespace bl::content {

inline constexpr const char* kMusicGroup = "Music";
inline constexpr const char* kSfxGroup = "SFX";

AudioMixer& GameMixer();

} // namespace bl::content
