/*
 * Pairs each clip's name and channel count with a function that synthesises it, so building the
 * list makes no sound until a caller runs a recipe's make.
 */
#include "content/sounds/SoundBank.h"
#include "content/sounds/Sounds.h"

#include <iterator>

namespace bl::content::sounds {

std::vector<SoundRecipe> SoundRecipes() {
    std::vector<SoundRecipe> recipes = {
        {"plopClip", 1, Plop},
        {"gulpClip", 1, Gulp},
    };
    for (int i = 0; i < kPleasureSoundCount; ++i) {
        // The lambda copies i, because it runs after the loop has ended.
        recipes.push_back({"pleasureSoundClips[" + std::to_string(i) + "]", 1, [i] { return Pleasure(i); }});
    }
    const SoundRecipe rest[] = {
        {"smashClip", 1, Smash},       {"missedClip", 1, Missed},   {"birdsClip", 1, Birds},
        {"wifeHicup", 1, WifeHiccup},  {"wifeHit", 1, WifeHit},     {"countdownClip", 1, CountdownBeep},
        {"startClip", 1, StartSound},  {"fadeInClip", 1, FadeIn},
    };
    recipes.insert(recipes.end(), std::begin(rest), std::end(rest));
    for (int i = 0; i < kScoreSoundCount; ++i) {
        recipes.push_back({"scoreSoundClips[" + std::to_string(i) + "]", 1, [i] { return ScoreSound(i); }});
    }
    // The one stereo recipe, and the one that overrides the default shipped rate: 44100 / 2 =
    // 22050 Hz.
    recipes.push_back({SoundBank::kMenuTrack, 2, MenuTrack, kMenuTrackShippedRate});
    return recipes;
}

} // namespace bl::content::sounds
