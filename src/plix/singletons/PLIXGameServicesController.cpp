/*
 * Passes scores, achievements and screen requests to the game-services client. A submission made
 * while signed in goes out directly; otherwise it begins a sign-in and starts a routine that
 * waits, checks the sign-in again and then submits or gives up. Scores and achievements have
 * separate routines of the same shape.
 */
#include "plix/singletons/PLIXGameServicesController.h"

#include "engine/services/wire/Wire.h"

namespace bl::plix {

using services::GameServicesClient;

const char* AchievementId(PLIXAchievement achievement) {
    switch (achievement) {
    case PLIXAchievement::Tipsy:
        return "Tipsy";
    case PLIXAchievement::Hammered:
        return "Hammered";
    case PLIXAchievement::Wasted:
        return "Wasted";
    case PLIXAchievement::CaptainVolm:
        return "CaptainVolm";
    case PLIXAchievement::BeattheGame:
        return "BeattheGame";
    }
    // Reached only by a value outside the enumeration, such as a 5 cast to it.
    return "";
}

services::GameServicesCatalog GameServicesCatalog() {
    // The names and descriptions are the server's, so that both show the same.
    services::GameServicesCatalog catalog{{{PLIXGameServicesController::kLeaderboard, "Highscore"}}, {}};
    for (const wire::AchievementSpec& entry : wire::Achievements()) {
        catalog.achievements.push_back({std::string(entry.id), std::string(entry.name), std::string(entry.description)});
    }
    return catalog;
}

void PLIXGameServicesController::Awake() { RegisterInstance(); }

void PLIXGameServicesController::Start() { GameServicesClient::Default().BeginSignIn(); }

void PLIXGameServicesController::SubmitScore(int64_t score, std::string replay) {
    GameServicesClient& client = GameServicesClient::Default();
    if (client.IsSignedIn()) {
        client.SubmitScore(score, kLeaderboard, std::move(replay));
        return;
    }
    client.BeginSignIn();
    StartRoutine(SubmitScoreRetryOnce(score, std::move(replay)));
}

// The parameters are taken by value because the routine outlives the call that started it; a
// reference to the caller's replay could dangle during the wait.
Routine PLIXGameServicesController::SubmitScoreRetryOnce(int64_t score, std::string replay) {
    co_await WaitForSecondsRealtime{kRetrySeconds};
    GameServicesClient& client = GameServicesClient::Default();
    // No further sign-in or routine is started from here, which is what limits the retry to one.
    if (client.IsSignedIn()) {
        client.SubmitScore(score, kLeaderboard, std::move(replay));
    }
    co_await WaitForFrame{};
}

void PLIXGameServicesController::SubmitAchievement(PLIXAchievement achievement) {
    GameServicesClient& client = GameServicesClient::Default();
    if (client.IsSignedIn()) {
        client.UnlockAchievement(AchievementId(achievement));
        return;
    }
    client.BeginSignIn();
    StartRoutine(SubmitAchievementRetryOnce(achievement));
}

// Works as SubmitScoreRetryOnce does, carrying only the achievement's enum value across the wait.
Routine PLIXGameServicesController::SubmitAchievementRetryOnce(PLIXAchievement achievement) {
    co_await WaitForSecondsRealtime{kRetrySeconds};
    GameServicesClient& client = GameServicesClient::Default();
    if (client.IsSignedIn()) {
        client.UnlockAchievement(AchievementId(achievement));
    }
    co_await WaitForFrame{};
}

// Unlike the submissions, the screens need no sign-in check here.
void PLIXGameServicesController::ShowLeaderboardsUI() { GameServicesClient::Default().ShowLeaderboards(); }

void PLIXGameServicesController::ShowAchievementsUI() { GameServicesClient::Default().ShowAchievements(); }

} // namespace bl::plix
