#pragma once
// The local game-services client: what a phone's game-services platform offers, kept on the device.
// It signs the player in asynchronously (how a sign-in ends is configurable, for tests and `sim
// --services`), takes leaderboard scores and achievement unlocks while signed in, and shows its own
// leaderboards and achievements screens. The best score of each leaderboard and the unlocked
// achievements live in `game-services.json` in the data folder, written atomically on every change.
//
//     bl::services::GameServicesClient client(dataDir, catalog, bl::services::SignInBehaviour{});
//     bl::services::GameServicesClient::SetDefault(&client);
//     client.BeginSignIn();
//     if (client.IsSignedIn()) client.SubmitScore(3, "Highscore");
//
// Calls return at once and report nothing back, as the platform's do. Main thread only; nothing throws.

#include "engine/prefs/PrefsFileSystem.h"
#include "engine/services/ServiceClock.h"
#include "engine/services/ServiceDefault.h"
#include "engine/services/ServiceFile.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace bl::services {

/// How every sign-in ends.
struct SignInBehaviour {
    enum class Kind { Immediately, After, Never };
    Kind kind = Kind::Immediately;
    /// Seconds of real time from the start of a sign-in to its success; After only.
    double seconds = 0.0;

    /// "signed-in", "signs-in-after=S" (S ≥ 0 seconds) or "never"; nullopt for anything else.
    static std::optional<SignInBehaviour> Parse(std::string_view text);
};

struct LeaderboardInfo {
    std::string id;
    std::string name;
};

struct AchievementInfo {
    std::string id;
    std::string name;
};

/// What the service is configured with: its leaderboards and achievements, in screen order.
struct GameServicesCatalog {
    std::vector<LeaderboardInfo> leaderboards;
    std::vector<AchievementInfo> achievements;
};

/// A row of the leaderboards screen.
struct LeaderboardRow {
    std::string id;
    std::string name;
    std::optional<int64_t> best; // nullopt until a score is submitted
};

/// A row of the achievements screen.
struct AchievementRow {
    std::string id;
    std::string name;
    bool unlocked = false;
};

enum class GameServicesScreen { None, Leaderboards, Achievements };

class GameServicesClient : public ServiceDefault<GameServicesClient> {
public:
    static constexpr const char* kFileName = "game-services.json";

    /// A client kept in memory only: it reads and writes no file.
    GameServicesClient();
    /// A client for the file in `folder` (not created; empty: memory only). Reads the file at once.
    GameServicesClient(std::filesystem::path folder, GameServicesCatalog catalog, SignInBehaviour signIn,
                       PrefsFileSystem& fs = DefaultFileSystem(), RealClock clock = EngineRealClock());

    GameServicesClient(const GameServicesClient&) = delete;
    GameServicesClient& operator=(const GameServicesClient&) = delete;

    /// Starts a sign-in and returns at once; it ends as the SignInBehaviour says. A sign-in that is
    /// already under way is not restarted; each call still counts as its own attempt.
    void BeginSignIn();
    /// True once a sign-in has succeeded.
    bool IsSignedIn();

    /// Submits a score to a leaderboard of the catalogue. Ignored (with a log line) while signed out or
    /// for an unknown leaderboard. The leaderboard keeps the highest score.
    void SubmitScore(int64_t score, std::string_view leaderboard);
    /// Unlocks an achievement of the catalogue; unlocking it again is accepted and changes nothing.
    /// Ignored (with a log line) while signed out or for an unknown achievement.
    void UnlockAchievement(std::string_view achievement);

    /// Opens the client's own screens over the game. While signed out they show no rows.
    void ShowLeaderboards();
    void ShowAchievements();
    void CloseScreen();
    GameServicesScreen OpenScreen() const { return _screen; }

    /// The screens' rows, in catalogue order; empty while signed out.
    std::vector<LeaderboardRow> Leaderboards();
    std::vector<AchievementRow> Achievements();

    /// Reports a sign-in that has ended since the last call (a `service` record). Called once per frame.
    void Poll();


    static PrefsFileSystem& DefaultFileSystem();

private:
    bool KnownLeaderboard(std::string_view id) const;
    bool KnownAchievement(std::string_view id) const;
    void Load();
    void Save();

    ServiceFile _file;
    GameServicesCatalog _catalog;
    SignInBehaviour _signIn;
    RealClock _clock;
    // Real time at which the earliest pending sign-in succeeds.
    std::optional<double> _signInDoneAt;
    bool _signedIn = false;
    bool _signInReported = true;
    std::map<std::string, int64_t, std::less<>> _best;
    std::set<std::string, std::less<>> _unlocked;
    GameServicesScreen _screen = GameServicesScreen::None;
};

} // namespace bl::services
