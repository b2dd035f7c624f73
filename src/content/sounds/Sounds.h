#pragma once
// The synthesis of every clip of the game, one function per sound, each returning samples at
// kSampleRate: mono for the effects and signals, interleaved stereo for the menu track. Deterministic;
// any thread. The asset build turns them into the shipped clips that SoundBank loads.

#include "content/sounds/Synth.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace bl::content::sounds {

// At the bar (EffectSounds.cpp).
std::vector<float> Plop();
std::vector<float> Gulp();
inline constexpr int kPleasureSoundCount = 4;
/// `which` in [0, kPleasureSoundCount): an "aah", a hum, an "ooh" and a hum that opens into "aah".
std::vector<float> Pleasure(int which);
std::vector<float> Smash();
std::vector<float> Missed();
std::vector<float> Birds();
std::vector<float> WifeHiccup();
std::vector<float> WifeHit();

// Signals of the level (SignalSounds.cpp).
std::vector<float> CountdownBeep();
std::vector<float> StartSound();
std::vector<float> FadeIn();
inline constexpr int kScoreSoundCount = 5;
/// 0 closes a failure; 1 to 4 close ranks 1 to 4, each grander than the one before.
std::vector<float> ScoreSound(int index);

// The menu music (MenuTrack.cpp).
/// Seconds from the start of the track to where it repeats.
double MenuTrackLoopSeconds();
/// Stereo, exactly MenuTrackLoopSeconds long, and seamless when looped.
std::vector<float> MenuTrack();
/// The same track made a piece at a time (a few milliseconds of work each), for a build that makes it
/// while the game runs: Step until it says the track is made, then Take it, once.
class MenuTrackSynthesis {
public:
    MenuTrackSynthesis();
    ~MenuTrackSynthesis();
    MenuTrackSynthesis(const MenuTrackSynthesis&) = delete;
    MenuTrackSynthesis& operator=(const MenuTrackSynthesis&) = delete;
    /// One piece of the work; true once the track is made.
    bool Step();
    /// The track, as MenuTrack() makes it.
    std::vector<float> Take();

private:
    enum class Stage;
    struct State;
    std::unique_ptr<State> _state;
};

/// The rate the menu music is shipped at: half the synthesis's, since the music has next to nothing above
/// 8 kHz (the asset build low-passes it at 10 kHz before it halves the rate).
inline constexpr int kMenuTrackShippedRate = kSampleRate / 2;

/// How one clip is made: the field that holds it, its channel count, its synthesis (at kSampleRate), and
/// the rate its shipped file holds.
struct SoundRecipe {
    std::string name;
    int channels;
    std::function<std::vector<float>()> make;
    int shippedRate = kSampleRate;
};
/// Every clip of the game in the bank's order, the menu track last.
std::vector<SoundRecipe> SoundRecipes();

} // namespace bl::content::sounds
