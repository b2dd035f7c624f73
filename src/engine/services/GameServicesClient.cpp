#include "engine/services/GameServicesClient.h"

#include "engine/core/Log.h"
#include "engine/core/Trace.h"
#include "engine/prefs/PlayerPrefs.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace bl::services {
namespace {

constexpr int kFormat = 1;

void Record(const char* op, nlohmann::json arg) {
    if (Trace::Enabled()) {
        Trace::Emit("service", {{"op", op}, {"arg", std::move(arg)}});
    }
}

bool ValidContent(const nlohmann::json& content) {
    if (content.value("format", 0) != kFormat) {
        return false;
    }
    const auto boards = content.find("leaderboards");
    const auto achievements = content.find("achievements");
    if (boards == content.end() || !boards->is_object() || achievements == content.end() ||
        !achievements->is_array()) {
        return false;
    }
    const bool scoresOk = std::all_of(boards->begin(), boards->end(), [](const nlohmann::json& v) {
        return v.is_number_integer() &&
               (!v.is_number_unsigned() || v.get<uint64_t>() <= uint64_t(std::numeric_limits<int64_t>::max()));
    });
    const bool idsOk = std::all_of(achievements->begin(), achievements->end(), [](const nlohmann::json& v) {
        return v.is_string();
    });
    return scoresOk && idsOk;
}

} // namespace

std::optional<SignInBehaviour> SignInBehaviour::Parse(std::string_view text) {
    if (text == "signed-in") {
        return SignInBehaviour{Kind::Immediately, 0.0};
    }
    if (text == "never") {
        return SignInBehaviour{Kind::Never, 0.0};
    }
    constexpr std::string_view prefix = "signs-in-after=";
    if (text.starts_with(prefix)) {
        const std::string value(text.substr(prefix.size()));
        char* end = nullptr;
        const double seconds = value.empty() ? -1.0 : std::strtod(value.c_str(), &end);
        if (end != nullptr && *end == '\0' && seconds >= 0.0 && seconds < 1e9) {
            return SignInBehaviour{Kind::After, seconds};
        }
    }
    return std::nullopt;
}

GameServicesClient::GameServicesClient() : GameServicesClient({}, {}, SignInBehaviour{}) {}

GameServicesClient::GameServicesClient(std::filesystem::path folder, GameServicesCatalog catalog,
                                       SignInBehaviour signIn, PrefsFileSystem& fs, RealClock clock)
    : _file("Game services", std::move(folder), kFileName, fs),
      _catalog(std::move(catalog)),
      _signIn(signIn),
      _clock(std::move(clock)) {
    Load();
}

PrefsFileSystem& GameServicesClient::DefaultFileSystem() { return PlayerPrefs::DefaultFileSystem(); }

// Signing in

void GameServicesClient::BeginSignIn() {
    Record("signIn", "begin");
    if (_signedIn || _signIn.kind == SignInBehaviour::Kind::Never) {
        return;
    }
    const double doneAt = _clock() + (_signIn.kind == SignInBehaviour::Kind::After ? _signIn.seconds : 0.0);
    if (!_signInDoneAt || doneAt < *_signInDoneAt) {
        _signInDoneAt = doneAt;
    }
}

bool GameServicesClient::IsSignedIn() {
    if (!_signedIn && _signInDoneAt && _clock() >= *_signInDoneAt) {
        _signedIn = true;
        _signInReported = false;
        _signInDoneAt.reset();
    }
    return _signedIn;
}

void GameServicesClient::Poll() {
    IsSignedIn();
    if (!_signInReported) {
        _signInReported = true;
        Record("signIn", "signed-in");
    }
}

// Scores and achievements

bool GameServicesClient::KnownLeaderboard(std::string_view id) const {
    return std::any_of(_catalog.leaderboards.begin(), _catalog.leaderboards.end(),
                       [&](const LeaderboardInfo& l) { return l.id == id; });
}

bool GameServicesClient::KnownAchievement(std::string_view id) const {
    return std::any_of(_catalog.achievements.begin(), _catalog.achievements.end(),
                       [&](const AchievementInfo& a) { return a.id == id; });
}

void GameServicesClient::SubmitScore(int64_t score, std::string_view leaderboard) {
    if (!KnownLeaderboard(leaderboard)) {
        Log::Warning("Game services: no leaderboard '" + std::string(leaderboard) + "'; score ignored");
        return;
    }
    if (!IsSignedIn()) {
        Log::Info("Game services: not signed in; score " + std::to_string(score) + " not submitted");
        return;
    }
    Record("submitScore", {{"leaderboard", leaderboard}, {"score", score}});
    const auto it = _best.find(leaderboard);
    if (it != _best.end() && it->second >= score) {
        return;
    }
    _best[std::string(leaderboard)] = score;
    Save();
}

void GameServicesClient::UnlockAchievement(std::string_view achievement) {
    if (!KnownAchievement(achievement)) {
        Log::Warning("Game services: no achievement '" + std::string(achievement) + "'; unlock ignored");
        return;
    }
    if (!IsSignedIn()) {
        Log::Info("Game services: not signed in; achievement " + std::string(achievement) + " not unlocked");
        return;
    }
    Record("unlockAchievement", achievement);
    if (_unlocked.insert(std::string(achievement)).second) {
        Save();
    }
}

// Screens

std::vector<LeaderboardRow> GameServicesClient::Leaderboards() {
    std::vector<LeaderboardRow> rows;
    if (!IsSignedIn()) {
        return rows;
    }
    for (const LeaderboardInfo& info : _catalog.leaderboards) {
        const auto it = _best.find(info.id);
        rows.push_back({info.id, info.name, it != _best.end() ? std::optional(it->second) : std::nullopt});
    }
    return rows;
}

std::vector<AchievementRow> GameServicesClient::Achievements() {
    std::vector<AchievementRow> rows;
    if (!IsSignedIn()) {
        return rows;
    }
    for (const AchievementInfo& info : _catalog.achievements) {
        rows.push_back({info.id, info.name, _unlocked.contains(info.id)});
    }
    return rows;
}

void GameServicesClient::ShowLeaderboards() {
    _screen = GameServicesScreen::Leaderboards;
    if (!Trace::Enabled()) {
        return;
    }
    nlohmann::json rows = nlohmann::json::array();
    for (const LeaderboardRow& row : Leaderboards()) {
        rows.push_back({{"name", row.name}, {"best", row.best ? nlohmann::json(*row.best) : nlohmann::json()}});
    }
    Record("showLeaderboards", IsSignedIn() ? rows : nlohmann::json("signed-out"));
}

void GameServicesClient::ShowAchievements() {
    _screen = GameServicesScreen::Achievements;
    if (!Trace::Enabled()) {
        return;
    }
    nlohmann::json rows = nlohmann::json::array();
    for (const AchievementRow& row : Achievements()) {
        rows.push_back({{"name", row.name}, {"unlocked", row.unlocked}});
    }
    Record("showAchievements", IsSignedIn() ? rows : nlohmann::json("signed-out"));
}

void GameServicesClient::CloseScreen() { _screen = GameServicesScreen::None; }

// The file

void GameServicesClient::Load() {
    const std::optional<nlohmann::json> content = _file.Load(ValidContent);
    if (!content) {
        return;
    }
    for (const auto& [id, score] : content->at("leaderboards").items()) {
        _best[id] = score.get<int64_t>();
    }
    for (const nlohmann::json& id : content->at("achievements")) {
        _unlocked.insert(id.get<std::string>());
    }
}

void GameServicesClient::Save() {
    nlohmann::json boards = nlohmann::json::object();
    for (const auto& [id, score] : _best) {
        boards[id] = score;
    }
    nlohmann::json achievements = nlohmann::json::array();
    for (const std::string& id : _unlocked) {
        achievements.push_back(id);
    }
    _file.Save({{"format", kFormat}, {"leaderboards", boards}, {"achievements", achievements}});
}

} // namespace bl::services
