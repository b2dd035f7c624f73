#pragma once
// The game-services client: what a phone's game-services platform offers. It signs the player in
// asynchronously, takes leaderboard scores and achievement unlocks while signed in, and shows its own
// leaderboards and achievements screens. Locally (the default) all of it is kept on the device: how a
// sign-in ends is configurable (for tests and `sim --services`), and the best score of each
// leaderboard and the unlocked achievements live in `game-services.json` in the data folder, written
// atomically on every change. Given a server (UseServer), it is the player's device account there,
// with the durable outbox and the server's ranks on its screens (ServerGameServices.h).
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
#include "engine/services/ServicesServer.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace bl::services {

class ServerGameServices;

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
    std::string description;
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
    std::string description;
    /// When it was unlocked (RFC 3339); empty when it is locked or the time is not known.
    std::string unlockedAt;
    /// The share of players who have it, 0 to 100; nullopt while not known.
    std::optional<double> playersPercent;
};

/// A player's place on a leaderboard: rank R of N players.
struct BoardPlace {
    int64_t rank = 0;
    int64_t of = 0;
};

/// A line of a leaderboard: a player, their best score and their rank.
struct BoardLine {
    int64_t rank = 0;
    std::string name;
    int64_t score = 0;
    /// The player this client signs in.
    bool me = false;
    /// Proven by the run's replay on the server; nullopt where nothing is checked (on the device).
    std::optional<bool> verified;
};

/// What the leaderboard screen shows of one leaderboard.
struct LeaderboardView {
    std::string id;
    std::string name;
    std::optional<int64_t> best;
    /// Whether the server verified the player's best; nullopt where nothing is checked (on the device).
    /// An unverified best has no place on the boards (allTime and thisWeek are empty).
    std::optional<bool> bestVerified;
    std::optional<BoardPlace> allTime;
    std::optional<BoardPlace> thisWeek;
    /// The first ten of all time, and the lines around the player's own.
    std::vector<BoardLine> top;
    std::vector<BoardLine> around;
    /// The server could not be reached: the lines are the last ones the client had, from `answeredAt`.
    bool offline = false;
    /// Asked for, no answer yet.
    bool loading = false;
    std::string answeredAt;
};

enum class GameServicesScreen { None, Leaderboards, Achievements };

class GameServicesClient : public ServiceDefault<GameServicesClient> {
public:
    static constexpr const char* kFileName = "game-services.json";

    /// A client kept in memory only: it reads and writes no file.
    GameServicesClient();
    /// A client for the file in `folder` (not created; empty: memory only). Reads the file at once.
    GameServicesClient(std::filesystem::path folder, GameServicesCatalog catalog, SignInBehaviour signIn,
                       PrefsFileSystem& fs = DefaultFileSystem(), RealClock clock = EngineRealClock(),
                       WallClock wall = SystemWallClock());
    ~GameServicesClient();

    /// From now on signs in to, and sends to, `server` (which must outlive the client), keeping its
    /// account, outbox and screens' answers in the client's folder; the local file is left alone.
    void UseServer(ServicesServer& server);
    bool UsesServer() const { return _server != nullptr; }

    GameServicesClient(const GameServicesClient&) = delete;
    GameServicesClient& operator=(const GameServicesClient&) = delete;

    /// Starts a sign-in and returns at once; it ends as the SignInBehaviour says. A sign-in that is
    /// already under way is not restarted; each call still counts as its own attempt.
    void BeginSignIn();
    /// True once a sign-in has succeeded.
    bool IsSignedIn();

    /// Submits a score to a leaderboard of the catalogue. Ignored (with a log line) while signed out or
    /// for an unknown leaderboard. The leaderboard keeps the highest score. `replay` is the run that made
    /// it, url-safe base64 as in a replay link (empty for none); a server checks it before it ranks the
    /// score for other players.
    void SubmitScore(int64_t score, std::string_view leaderboard, std::string replay = {});
    /// Unlocks an achievement of the catalogue; unlocking it again is accepted and changes nothing.
    /// Ignored (with a log line) while signed out or for an unknown achievement.
    void UnlockAchievement(std::string_view achievement);

    /// Opens the client's own screens over the game. While signed out they show no rows.
    void ShowLeaderboards();
    void ShowAchievements();
    void CloseScreen();
    GameServicesScreen OpenScreen() const { return _screen; }

    /// The screens' rows, in catalogue order; empty while signed out (with a server: unless it has
    /// earlier answers to show, marked offline).
    std::vector<LeaderboardRow> Leaderboards();
    std::vector<LeaderboardView> LeaderboardViews();
    std::vector<AchievementRow> Achievements();

    /// Reports a sign-in that has ended since the last call (a `service` record) and, with a server,
    /// delivers from the outbox. Called once per frame.
    void Poll();

    /// The online half; nullptr without a server.
    ServerGameServices* Server() { return _server.get(); }

    static PrefsFileSystem& DefaultFileSystem();

private:
    void RefreshServerScreens();
    bool KnownLeaderboard(std::string_view id) const;
    bool KnownAchievement(std::string_view id) const;
    void Load();
    void Save();

    ServiceFile _file;
    std::filesystem::path _folder;
    PrefsFileSystem* _fs;
    GameServicesCatalog _catalog;
    SignInBehaviour _signIn;
    RealClock _clock;
    WallClock _wall;
    std::unique_ptr<ServerGameServices> _server;
    // Real time at which the earliest pending sign-in succeeds.
    std::optional<double> _signInDoneAt;
    bool _signedIn = false;
    bool _signInReported = true;
    std::map<std::string, int64_t, std::less<>> _best;
    std::set<std::string, std::less<>> _unlocked;
    // When each was unlocked (RFC 3339); files from before it was kept have none.
    std::map<std::string, std::string, std::less<>> _unlockedAt;
    GameServicesScreen _screen = GameServicesScreen::None;
};

} // namespace bl::services
