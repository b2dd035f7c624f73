#pragma once
// The game-services client's own screens, drawn as the platform would draw them over the game: the
// achievements screen lists every achievement of the catalogue with its name, its description, when it
// was unlocked and the share of players who have it; the leaderboards screen shows the player's best as
// "Level N" (N = score + 1), their rank "#R of N" of all time and this week, the top ten by name and the
// lines around the player's own. With a server the content is the server's latest answer; offline it
// is the last answer the client had, marked as such. Each is a modal canvas, shown while the client
// has that screen open and taken down by its close button or by Escape / back, which close the
// client's screen. Signed out (and with nothing earlier to show), a screen says so instead.
//
//     BuildGameServicesScreens(scene, plix::GameServicesCatalog());
//     services::GameServicesClient::Default().ShowAchievements();  // shown in this frame's Update
//
// Objects are named achievementsScreenCanvas, achievementRow<i>Name, achievementRow<i>State,
// leaderboardsScreenCanvas, leaderboardRow<i>Best, leaderboardAllTimeText, leaderboardTop<i>Name, ...
// after what they show. Main thread only.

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
        Text* description = nullptr;
        Text* when = nullptr;
        Text* share = nullptr;
    };
    struct LeaderboardRowView {
        std::string id;
        Text* name = nullptr;
        Text* caption = nullptr;
        Text* best = nullptr;
    };
    struct BoardLineView {
        Image* box = nullptr;
        Text* rank = nullptr;
        Text* name = nullptr;
        Text* score = nullptr;
    };

    GameObject* achievementsScreenCanvas = nullptr;
    GameObject* achievementsList = nullptr;
    Text* achievementsSummaryText = nullptr;
    std::vector<AchievementRowView> achievementRows;

    GameObject* leaderboardsScreenCanvas = nullptr;
    GameObject* leaderboardsList = nullptr;
    std::vector<LeaderboardRowView> leaderboardRows;
    /// The first leaderboard's ranks and lines.
    Text* leaderboardsStatusText = nullptr;
    Text* leaderboardAllTimeText = nullptr;
    Text* leaderboardWeekText = nullptr;
    std::vector<BoardLineView> topLines;
    std::vector<BoardLineView> aroundLines;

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
