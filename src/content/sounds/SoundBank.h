#pragma once
// Every clip of the game, loaded once per process on first use from the clips the build made
// (GeneratedAssets.h) and kept until it exits, named by the field that holds it: plopClip, gulpClip,
// pleasureSoundClips[0..3], smashClip, missedClip, birdsClip, wifeHicup, wifeHit, countdownClip,
// startClip, fadeInClip, scoreSoundClips[0..4] and the looping menu track, menuTrackAudio. Scene builders
// fill their components' clip fields from here:
//
//     controller.plopClip = SoundBank::Get().Clip("plopClip");
//     controller.pleasureSoundClips = SoundBank::Get().Array("pleasureSoundClips");
//
// A clip whose file is missing or does not match its generator's shape (channels, rate, length) is
// synthesised instead, with a log line, so the game always has every sound. Clip pointers stay valid for
// the bank's life. Main thread only.

#include "engine/audio/AudioClip.h"

#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

namespace bl::content {

class SoundBank {
public:
    /// The process's bank, loaded from the asset folder's sounds (whatever LoadSome has not loaded yet is
    /// loaded now).
    static const SoundBank& Get();
    /// Goes on loading the process's bank for about `budgetSeconds` of work (at least one piece: opening
    /// a file or a slice of its decoding); true once it is loaded. A start scene calls it at each frame,
    /// so that the game scene finds every clip decoded instead of decoding them all in one frame.
    static bool LoadSome(double budgetSeconds);
    /// A bank loaded from `folder` (where sounds.json lies).
    explicit SoundBank(const std::filesystem::path& folder);

    /// The clip held by a field (an array element as `field[i]`); nullptr, with a log line, if none.
    const AudioClip* Clip(std::string_view field) const;
    /// The elements of an array field in order (`pleasureSoundClips`); empty, with a log line, if none.
    std::vector<const AudioClip*> Array(std::string_view field) const;
    /// Every clip, the menu track last.
    const std::vector<std::unique_ptr<AudioClip>>& All() const { return _clips; }
    /// How many clips had to be synthesised because their file was missing or wrong.
    size_t synthesised() const { return _synthesised; }

    /// The name of the menu music's clip.
    static constexpr const char* kMenuTrack = "menuTrackAudio";

    /// How a menu track that comes after the game's first frame comes: its file fetched into the sound
    /// folder, or synthesised while the game runs (the browser's: cheaper than its download, and the
    /// synthesis's own samples, before any codec).
    enum class LateTrack { Fetched, Synthesised };
    /// For a build that has the menu track come after the game's first frame (the browser's, where it
    /// is a third of what the first visit would fetch): the process's bank is made without it,
    /// Clip(kMenuTrack) is nullptr until LoadLateMenuTrack has it, and nothing is synthesised in its place
    /// at once. Call before the bank is first used.
    static void SetMenuTrackComesLater(LateTrack how = LateTrack::Fetched);
    static bool MenuTrackComesLater();
    /// True where the late menu track is synthesised (LateTrack::Synthesised).
    static bool MenuTrackSynthesisedLater();
    /// Goes on with the late menu track for about `budgetSeconds` (at least one piece: a slice of its
    /// decoding or of its synthesis); the clip once it is whole, else nullptr. A fetched track waits for its
    /// file; one that does not decode is logged once and never loaded. Without SetMenuTrackComesLater,
    /// the bank's own track.
    static const AudioClip* LoadLateMenuTrack(double budgetSeconds);

private:
    class Loader;
    SoundBank() = default;

    std::vector<std::unique_ptr<AudioClip>> _clips;
    size_t _synthesised = 0;
};

} // namespace bl::content
