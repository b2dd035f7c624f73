#pragma once
// The game's way to the game-services client: it signs the player in before its first frame, submits
// scores to the one leaderboard, unlocks the five achievements and opens the client's own screens. A
// submission made while signed out begins a new sign-in and is retried exactly once, 5 s of real time
// later (pausing does not delay it, a scene load does not cancel it); if the player is still signed out
// then, the value is dropped.
//
//     if (auto* services = bl::plix::PLIXGameServicesController::Instance()) {
//         services->SubmitAchievement(bl::plix::PLIXAchievement::Tipsy);
//         services->SubmitScore(levelIndex);
//     }
//
// Calls return at once and report nothing back. Main thread only.

#include "engine/scene/PersistentSingleton.h"
#include "engine/services/GameServicesClient.h"

#include <cstdint>
#include <string>

namespace bl::plix {

enum class PLIXAchievement : int { Tipsy = 0, Hammered = 1, Wasted = 2, CaptainVolm = 3, BeattheGame = 4 };

/// The client's identifier of an achievement ("Tipsy", …, "BeattheGame").
const char* AchievementId(PLIXAchievement achievement);

/// The game's leaderboard and achievements, as the client is configured with them.
services::GameServicesCatalog GameServicesCatalog();

class PLIXGameServicesController : public PersistentSingleton<PLIXGameServicesController> {
public:
    static constexpr const char* kLeaderboard = "Highscore";
    /// Real seconds between a submission made while signed out and its one retry.
    static constexpr float kRetrySeconds = 5.0f;

    /// Submits a score to the leaderboard, or signs in and retries once.
    /// `replay`: the run that made the score, url-safe base64 (empty for none).
    void SubmitScore(int64_t score, std::string replay = {});
    /// Unlocks an achievement, or signs in and retries once.
    void SubmitAchievement(PLIXAchievement achievement);
    /// Asks the client to show its own screens, signed in or not.
    void ShowLeaderboardsUI();
    void ShowAchievementsUI();

    void Awake() override;
    void Start() override;

private:
    Routine SubmitScoreRetryOnce(int64_t score, std::string replay);
    Routine SubmitAchievementRetryOnce(PLIXAchievement achievement);
};

} // namespace bl::plix
