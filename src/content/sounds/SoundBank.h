#pragma once
// Every clip of the game, synthesised once per process on first use and kept until it exits, named by
// the field that holds it: plopClip, gulpClip, pleasureSoundClips[0..3], smashClip, missedClip,
// birdsClip, wifeHicup, wifeHit, countdownClip, startClip, fadeInClip, scoreSoundClips[0..4] and the
// looping menu track, menuTrackAudio. Scene builders fill their components' clip fields from here:
//
//     controller.plopClip = SoundBank::Get().Clip("plopClip");
//     controller.pleasureSoundClips = SoundBank::Get().Array("pleasureSoundClips");
//
// The clips are built on several threads the first time; after that Get() is a plain lookup. Clip
// pointers stay valid for the process's life. Main thread only.

#include "engine/audio/AudioClip.h"

#include <memory>
#include <string_view>
#include <vector>

namespace bl::content {

class SoundBank {
public:
    static const SoundBank& Get();

    /// The clip held by a field (an array element as `field[i]`); nullptr, with a log line, if none.
    const AudioClip* Clip(std::string_view field) const;
    /// The elements of an array field in order (`pleasureSoundClips`); empty, with a log line, if none.
    std::vector<const AudioClip*> Array(std::string_view field) const;
    /// Every clip, the menu track last.
    const std::vector<std::unique_ptr<AudioClip>>& All() const { return _clips; }

    /// The name of the menu music's clip.
    static constexpr const char* kMenuTrack = "menuTrackAudio";

private:
    SoundBank();
    std::vector<std::unique_ptr<AudioClip>> _clips;
};

} // namespace bl::content
