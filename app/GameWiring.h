#pragma once
// What every way of running the game shares: the engine's systems, the scenes, the preferences store
// and the framework singletons, in the order the game starts them.

#include "engine/services/GameServicesClient.h"
#include "engine/services/HttpTransport.h"
#include "engine/services/RatingPrompt.h"
#include "engine/services/ServicesServer.h"
#include "game/ReplayRecorder.h"

#include <filesystem>
#include <memory>
#include <string>

namespace bl {
class Engine;
class PlayerPrefs;
} // namespace bl

namespace bl::services {
class AnalyticsService;
} // namespace bl::services

namespace bl::app {

struct GameConfig {
    std::filesystem::path dataDir;
    bool headless = true;
    /// How the local game services sign in (`sim --services`).
    services::SignInBehaviour signIn{};
    /// The rating prompt's rule, or a fixed answer (`sim --rating`).
    services::RatingMode rating = services::RatingMode::Rule;
    /// bottleline-server for the game services and analytics (`--services-url`); empty: the local
    /// services, and nothing goes to the network.
    std::string servicesUrl;
    /// How the server is reached; nullptr: the platform's transport. Must outlive the wiring.
    services::HttpTransport* transport = nullptr;
    /// How the levels played are recorded, and where they are kept (nowhere without a data folder).
    game::ReplayRecorderConfig replays;
};

class GameWiring {
public:
    explicit GameWiring(const GameConfig& config);
    ~GameWiring();
    GameWiring(const GameWiring&) = delete;
    GameWiring& operator=(const GameWiring&) = delete;

    Engine& engine() { return *_engine; }
    PlayerPrefs& prefs() { return *_prefs; }
    game::ReplayRecorder& recorder() { return *_recorder; }

    /// Creates the framework singletons and opens the first scene: the start scene, or straight the
    /// game scene (headless runs without --from-start).
    void Start(bool fromStartScene);

    /// The server the services use; nullptr without --services-url.
    services::ServicesServer* server() { return _server.get(); }
    /// Waits until what the services have to send now is sent and answered (each wait up to
    /// `seconds`), for a run that ends (`sim`). Does nothing without a server.
    void FinishServices(double seconds);

    /// The app went to the background (true) or came back (false): going pauses a running level, pauses
    /// the audio and saves; coming back leaves the pause overlay up and resumes the audio. A level that
    /// begins while in the background (its countdown ended there) pauses in its first frame.
    void OnBackground(bool background);

private:
    void PauseIfPlaying();

    bool _inBackground = false;
    std::unique_ptr<PlayerPrefs> _prefs;
    std::unique_ptr<services::HttpTransport> _ownTransport;
    std::unique_ptr<services::ServicesServer> _server;
    std::unique_ptr<services::GameServicesClient> _gameServices;
    std::unique_ptr<services::AnalyticsService> _analytics;
    std::unique_ptr<services::RatingPrompt> _rating;
    std::unique_ptr<game::ReplayRecorder> _recorder;
    std::unique_ptr<Engine> _engine;
};

/// The folder that holds the player's data: `override` when given, else the platform's per-user
/// preference folder.
std::filesystem::path ResolveDataDir(const std::string& override);

} // namespace bl::app
