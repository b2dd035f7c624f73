#pragma once
// The game-services client's online half: the player's device account on bottleline-server, the
// durable outbox of scores and unlocks, and the server's answers for the client's screens.
// GameServicesClient forwards to it when it is given a server; the calls mean what they mean there.
//
// Sign-in makes the device account once (POST /v1/players; the token is kept in
// `services-account.json` in the data folder, written atomically, never logged or shown) and is
// GET /v1/players/me after that; without an answer it fails and the player stays signed out. A
// stored account the server no longer knows (401) is replaced by a new one.
//
// A score or unlock taken while signed in goes to `services-outbox.json` before the call returns and
// is delivered from there, with its own idempotency key, however long the network is down and across
// restarts. The screens' last answers are kept in `services-screens.json`, so that a player offline
// sees the last board the game had, marked as such.
//
// Main thread only; nothing throws.

#include "engine/prefs/PrefsFileSystem.h"
#include "engine/services/Outbox.h"
#include "engine/services/ServiceClock.h"
#include "engine/services/ServiceFile.h"
#include "engine/services/ServicesServer.h"
#include "engine/services/wire/Wire.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace bl::services {

class ServerGameServices {
public:
    static constexpr const char* kAccountFileName = "services-account.json";
    static constexpr const char* kOutboxFileName = "services-outbox.json";
    static constexpr const char* kScreensFileName = "services-screens.json";

    /// The last answers for the screens, and whether they are from now or from earlier.
    struct Answers {
        std::optional<wire::Board> allTime;
        std::optional<wire::Board> thisWeek;
        std::optional<wire::AchievementList> achievements;
        /// When the answers shown came (RFC 3339); empty before any.
        std::string answeredAt;
        /// The latest try to refresh them got no answer: they are the last ones the game had.
        bool offline = false;
        /// A refresh is under way.
        bool loading = false;
    };

    /// `server` and `fs` must outlive the client. Reads its files at once.
    ServerGameServices(ServicesServer& server, std::filesystem::path folder, PrefsFileSystem& fs,
                       RealClock clock, WallClock wall);

    /// Starts a sign-in unless one is under way or the player is signed in.
    void BeginSignIn();
    bool IsSignedIn() const { return _signedIn; }
    /// True once after each sign-in that succeeded.
    bool TakeSignedIn();
    /// The name the server gave the player; empty before the first sign-in.
    const std::string& PlayerName() const { return _name; }

    /// Puts the score or unlock in the outbox (the caller has checked the player is signed in). A score's
    /// replay (url-safe base64, empty for none) goes with it, in the outbox too.
    void SubmitScore(int64_t score, std::string_view board, std::string replay = {});
    void UnlockAchievement(std::string_view achievement);

    /// Asks the server for the screens' content again (board, both spans; the achievements).
    void RefreshScreens();
    const Answers& ScreenAnswers() const { return _answers; }

    /// Delivers from the outbox. Once per frame.
    void Poll();

    const Outbox& PendingOutbox() const { return _outbox; }

private:
    void LoadAccount();
    void SaveAccount();
    void CreateAccount();
    void Deliver();
    void SignInDone(bool ok);
    void LoadAnswers();
    void SaveAnswers();
    void RefreshDone();

    ServicesServer* _server;
    ServiceFile _accountFile;
    ServiceFile _answersFile;
    Outbox _outbox;
    RealClock _clock;
    WallClock _wall;
    std::string _player;
    std::string _token;
    std::string _name;
    bool _signedIn = false;
    bool _signingIn = false;
    bool _signedInReported = true;
    int _refreshesOut = 0;
    bool _refreshFailed = false;
    std::string _lastProblem;
    Answers _answers;
};

} // namespace bl::services
