#pragma once
// The game-services client's own screens, drawn as the platform would draw them over the game: the
// achievements screen lists every achievement of the catalogue with its name and whether it is
// unlocked, the leaderboards screen each leaderboard's best score. Each is a modal canvas, shown while
// the client has that screen open and taken down by its close button or by Escape / back, which close
// the client's screen. Signed out, a screen says so instead of listing rows.
//
//     BuildGameServicesScreens(scene, plix::GameServicesCatalog());
//     services::GameServicesClient::Default().ShowAchievements();  // shown in this frame's Update
//
// Objects are named achievementsScreenCanvas, achievementRow<i>Name, achievementRow<i>State,
// leaderboardsScreenCanvas, leaderboardRow<i>Best, ... after what they show. Main thread only.

#include "engine/scene/Component.h"
#include "engine/services/GameServicesClient.h"

#include <string>
#include <vector>

namespace bl {
class GameObject;
class Image;
class Scene;
class Text;
} // namespace bl

namespace bl::content {

/// Keeps the two canvases in step with the client's open screen and fills their rows from the client.
class GameServicesScreens : public Component {
public:
    struct AchievementRowView {
        std::string id;
        Image* badge = nullptr;
        Image* lockIcon = nullptr;
        Image* tickIcon = nullptr;
        Text* name = nullptr;
        Text* state = nullptr;
    };
    struct LeaderboardRowView {
        std::string id;
        Text* name = nullptr;
        Text* caption = nullptr;
        Text* best = nullptr;
    };

    GameObject* achievementsScreenCanvas = nullptr;
    GameObject* achievementsList = nullptr;
    Text* achievementsSummaryText = nullptr;
    std::vector<AchievementRowView> achievementRows;

    GameObject* leaderboardsScreenCanvas = nullptr;
    GameObject* leaderboardsList = nullptr;
    std::vector<LeaderboardRowView> leaderboardRows;

    /// One per screen: shown instead of the rows while the player is signed out.
    GameObject* achievementsSignedOut = nullptr;
    GameObject* leaderboardsSignedOut = nullptr;

    /// Closes the client's open screen and takes its canvas down at once.
    void Close();
    /// Shows the canvas of the client's open screen, hides the other and fills the shown one's rows.
    void Refresh();

    void Start() override { Refresh(); }
    void Update() override;

private:
    void FillAchievements();
    void FillLeaderboards();
};

/// Builds both screens, inactive, with one row for each entry of `catalog`, and the component that runs
/// them on an object named "gameServicesScreens".
GameServicesScreens& BuildGameServicesScreens(Scene& scene, const services::GameServicesCatalog& catalog);

} // namespace bl::content
