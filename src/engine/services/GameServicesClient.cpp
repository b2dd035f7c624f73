/*
 * Records scores and achievement unlocks and builds the rows their screens show, in one of two
 * ways. Without a server, results live in maps that are loaded at construction and saved on each
 * change, and sign-in is simulated by a deadline. With a server, calls are passed to
 * ServerGameServices and the rows come from its latest answers. In both cases an id must be in the
 * catalogue and the player signed in before a result is accepted. Poll reports a completed sign-in
 * and, with a server, refreshes a screen that was opened before it.
 */
#include "engine/services/GameServicesClient.h"

#include "engine/core/Log.h"
#include "engine/core/Trace.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/services/ServerGameServices.h"
#include "engine/services/wire/Wire.h"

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

// Load converts values without checking types, so everything it reads is checked here. One bad
// entry refuses the whole file.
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
        // A value above the int64 range, such as 9223372036854775808, would turn negative when
        // converted, so it is refused.
        return v.is_number_integer() && (!v.is_number_unsigned() ||
                                         v.get<uint64_t>() <= uint64_t(std::numeric_limits<int64_t>::max()));
    });
    const bool idsOk = std::all_of(achievements->begin(), achievements->end(),
                                   [](const nlohmann::json& v) { return v.is_string(); });
    // The times are optional because Save leaves them out when there are none.
    const auto times = content.find("unlocked_at");
    const bool timesOk =
        times == content.end() ||
        (times->is_object() &&
         std::all_of(times->begin(), times->end(), [](const nlohmann::json& v) { return v.is_string(); }));
    return scoresOk && idsOk && timesOk;
}

} // namespace

// Takes "signed-in", "never" or "signs-in-after=" with seconds: "signs-in-after=2.5" gives After
// with 2.5. Other text gives nullopt rather than a default.
std::optional<SignInBehaviour> SignInBehaviour::Parse(std::string_view text) {
    if (text == "signed-in") {
        return SignInBehaviour{Kind::Immediately, 0.0};
    }
    if (text == "never") {
        return SignInBehaviour{Kind::Never, 0.0};
    }
    constexpr std::string_view prefix = "signs-in-after=";
    if (text.starts_with(prefix)) {
        // strtod needs a terminated string, which a string_view does not promise.
        const std::string value(text.substr(prefix.size()));
        char* end = nullptr;
        // An empty value has to be caught here: strtod would return 0 with its end at the
        // terminator, and the text would pass as zero seconds.
        const double seconds = value.empty() ? -1.0 : std::strtod(value.c_str(), &end);
        // Trailing text such as "3s" fails the terminator check, NaN fails the comparisons, and
        // infinity fails the upper bound.
        if (end != nullptr && *end == '\0' && seconds >= 0.0 && seconds < 1e9) {
            return SignInBehaviour{Kind::After, seconds};
        }
    }
    return std::nullopt;
}

GameServicesClient::GameServicesClient() : GameServicesClient({}, {}, SignInBehaviour{}) {}

GameServicesClient::GameServicesClient(std::filesystem::path folder, GameServicesCatalog catalog,
                                       SignInBehaviour signIn, PrefsFileSystem& fs, RealClock clock,
                                       WallClock wall)
    : _file("Game services", folder, kFileName, fs), _folder(std::move(folder)), _fs(&fs),
      _catalog(std::move(catalog)), _signIn(signIn), _clock(std::move(clock)), _wall(std::move(wall)) {
    Load();
}

GameServicesClient::~GameServicesClient() = default;

// From here on the public calls take the server path. The bests and unlocks held in this object
// are not handed over, and the screens stop reading them.
void GameServicesClient::UseServer(ServicesServer& server) {
    _server = std::make_unique<ServerGameServices>(server, _folder, *_fs, _clock, _wall);
}

PrefsFileSystem& GameServicesClient::DefaultFileSystem() {
    return PlayerPrefs::DefaultFileSystem();
}

// Signing in

void GameServicesClient::BeginSignIn() {
    Record("signIn", "begin");
    if (_server) {
        _server->BeginSignIn();
        return;
    }
    if (_signedIn || _signIn.kind == SignInBehaviour::Kind::Never) {
        return;
    }
    // Signing in immediately sets the deadline to now, so it completes at the next IsSignedIn and
    // not inside this call.
    const double doneAt = _clock() + (_signIn.kind == SignInBehaviour::Kind::After ? _signIn.seconds : 0.0);
    // Repeated calls cannot push the deadline back: begun at 10 with a 5 second delay it stays at
    // 15, though a call at 12 would give 17.
    if (!_signInDoneAt || doneAt < *_signInDoneAt) {
        _signInDoneAt = doneAt;
    }
}

// Without a server this is more than a query: it completes the sign-in once the deadline has
// passed, so a score submitted before the next Poll is already accepted.
bool GameServicesClient::IsSignedIn() {
    if (_server) {
        return _server->IsSignedIn();
    }
    if (!_signedIn && _signInDoneAt && _clock() >= *_signInDoneAt) {
        _signedIn = true;
        // Whichever caller completes the sign-in, the trace is left to Poll, which emits it once.
        _signInReported = false;
        _signInDoneAt.reset();
    }
    return _signedIn;
}

void GameServicesClient::Poll() {
    if (_server) {
        _server->Poll();
        if (_server->TakeSignedIn()) {
            Record("signIn", "signed-in");
            // A screen opened while signed out shows the server's answers once there are some.
            if (_screen != GameServicesScreen::None) {
                _server->RefreshScreens();
            }
        }
        return;
    }
    // Called for its effect: it completes a sign-in that is due, even if nobody else asks.
    IsSignedIn();
    if (!_signInReported) {
        _signInReported = true;
        Record("signIn", "signed-in");
    }
}

// Scores and achievements

bool GameServicesClient::KnownLeaderboard(std::string_view id) const {
    // An empty catalogue knows no board, so every score is turned away.
    return std::any_of(_catalog.leaderboards.begin(), _catalog.leaderboards.end(),
                       [&](const LeaderboardInfo& l) { return l.id == id; });
}

bool GameServicesClient::KnownAchievement(std::string_view id) const {
    return std::any_of(_catalog.achievements.begin(), _catalog.achievements.end(),
                       [&](const AchievementInfo& a) { return a.id == id; });
}

// Checks the catalogue first, then the sign-in. A score that arrives while signed out is dropped,
// not kept for later. The replay is used only on the server path.
void GameServicesClient::SubmitScore(int64_t score, std::string_view leaderboard, std::string replay) {
    if (!KnownLeaderboard(leaderboard)) {
        Log::Warning("Game services: no leaderboard '" + std::string(leaderboard) + "'; score ignored");
        return;
    }
    if (!IsSignedIn()) {
        Log::Info("Game services: not signed in; score " + std::to_string(score) + " not submitted");
        return;
    }
    Record("submitScore", {{"leaderboard", leaderboard}, {"score", score}});
    if (_server) {
        _server->SubmitScore(score, leaderboard, std::move(replay));
        return;
    }
    const auto it = _best.find(leaderboard);
    // Only a higher score is stored. With a best of 1200, another 1200 writes nothing and 1250
    // replaces it.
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
    if (_server) {
        _server->UnlockAchievement(achievement);
        return;
    }
    // insert reports true only for a new id, so unlocking again neither moves the first unlock
    // time nor rewrites the file.
    if (_unlocked.insert(std::string(achievement)).second) {
        // The wall clock gives seconds, while the formatter takes milliseconds.
        _unlockedAt[std::string(achievement)] = wire::FormatTime(_wall() * 1000);
        Save();
    }
}

// Screens

std::vector<LeaderboardRow> GameServicesClient::Leaderboards() {
    // Built from the full views, so both lists follow the same rules on sign-in and order.
    std::vector<LeaderboardRow> rows;
    for (const LeaderboardView& view : LeaderboardViews()) {
        rows.push_back({view.id, view.name, view.best});
    }
    return rows;
}

namespace {

// Marks a row as the player's own when rank and name both match, so a namesake at another rank is
// not marked. Without an own row, no line is.
BoardLine Line(const wire::BoardRow& row, const std::optional<wire::BoardRow>& me) {
    return {row.rank, row.name, row.score, me && me->rank == row.rank && me->name == row.name, row.verified};
}

} // namespace

// Gives one view per catalogue board, in catalogue order, or none when signed out with nothing to
// show.
std::vector<LeaderboardView> GameServicesClient::LeaderboardViews() {
    std::vector<LeaderboardView> views;
    if (_server) {
        const ServerGameServices::Answers& answers = _server->ScreenAnswers();
        // Answers received earlier stay visible after the sign-in is lost, marked offline below.
        // Only without them is the list empty.
        if (!_server->IsSignedIn() && !answers.allTime) {
            return views;
        }
        for (const LeaderboardInfo& info : _catalog.leaderboards) {
            LeaderboardView view{info.id, info.name};
            view.offline = answers.offline || !_server->IsSignedIn();
            view.loading = answers.loading;
            view.answeredAt = answers.answeredAt;
            // The answers carry the id of a single board. Views of other boards keep their name
            // and status but get no best or places.
            if (answers.allTime && answers.allTime->board == info.id) {
                const wire::Board& all = *answers.allTime;
                if (all.me) {
                    view.best = all.me->score;
                    view.bestVerified = all.me->verified;
                    // An unverified best is the player's own, not ranked among the others.
                    if (all.me->rank > 0) {
                        view.allTime = BoardPlace{all.me->rank, all.total};
                    }
                }
                for (const wire::BoardRow& row : all.top) {
                    view.top.push_back(Line(row, all.me));
                }
                for (const wire::BoardRow& row : all.around) {
                    view.around.push_back(Line(row, all.me));
                }
            }
            // The week's answer is matched separately, since it may be absent or for another
            // board. A rank of zero or less gives no place.
            if (answers.thisWeek && answers.thisWeek->board == info.id && answers.thisWeek->me &&
                answers.thisWeek->me->rank > 0) {
                view.thisWeek = BoardPlace{answers.thisWeek->me->rank, answers.thisWeek->total};
            }
            views.push_back(std::move(view));
        }
        return views;
    }
    if (!IsSignedIn()) {
        return views;
    }
    // On the device the player is alone on every board.
    for (const LeaderboardInfo& info : _catalog.leaderboards) {
        LeaderboardView view{info.id, info.name};
        // A board without a score is still listed, with no best, places or lines.
        if (const auto it = _best.find(info.id); it != _best.end()) {
            view.best = it->second;
            view.allTime = view.thisWeek = BoardPlace{1, 1};
            view.top = view.around = {BoardLine{1, "You", it->second, true}};
        }
        views.push_back(std::move(view));
    }
    return views;
}

// Rows follow the catalogue, so an achievement that only the server knows is not shown.
std::vector<AchievementRow> GameServicesClient::Achievements() {
    std::vector<AchievementRow> rows;
    if (_server) {
        const ServerGameServices::Answers& answers = _server->ScreenAnswers();
        if (!_server->IsSignedIn() && !answers.achievements) {
            return rows;
        }
        for (const AchievementInfo& info : _catalog.achievements) {
            AchievementRow row{info.id, info.name, false, info.description};
            // Until the answers arrive, a signed-in player sees every achievement as locked.
            // Fields missing from an answer count as locked and without a time.
            if (answers.achievements) {
                for (const wire::AchievementState& state : answers.achievements->achievements) {
                    if (state.id == info.id) {
                        row.unlocked = state.unlocked.value_or(false);
                        row.unlockedAt = state.unlockedAt.value_or("");
                        row.playersPercent = state.playersPercent;
                    }
                }
            }
            rows.push_back(std::move(row));
        }
        return rows;
    }
    if (!IsSignedIn()) {
        return rows;
    }
    for (const AchievementInfo& info : _catalog.achievements) {
        const bool unlocked = _unlocked.contains(info.id);
        const auto at = _unlockedAt.find(info.id);
        // The time can be missing for an unlocked achievement, because Load drops times it cannot
        // use. The percentage is 100 or 0, as this player is the only one counted.
        rows.push_back({info.id, info.name, unlocked, info.description,
                        unlocked && at != _unlockedAt.end() ? at->second : "", unlocked ? 100.0 : 0.0});
    }
    return rows;
}

// When signed out this only begins a sign-in. The refresh then comes from Poll, provided a screen
// is still open.
void GameServicesClient::RefreshServerScreens() {
    if (!_server) {
        return;
    }
    if (_server->IsSignedIn()) {
        _server->RefreshScreens();
    } else {
        _server->BeginSignIn();
    }
}

void GameServicesClient::ShowLeaderboards() {
    // Remembered so that Poll knows to refresh after a later sign-in.
    _screen = GameServicesScreen::Leaderboards;
    RefreshServerScreens();
    // The rows below serve only the trace, so they are not built when tracing is off.
    if (!Trace::Enabled()) {
        return;
    }
    nlohmann::json rows = nlohmann::json::array();
    for (const LeaderboardRow& row : Leaderboards()) {
        rows.push_back(
            {{"name", row.name}, {"best", row.best ? nlohmann::json(*row.best) : nlohmann::json()}});
    }
    // Being signed out is traced as a word of its own, which keeps it apart from an empty list of
    // boards.
    Record("showLeaderboards", IsSignedIn() ? rows : nlohmann::json("signed-out"));
}

void GameServicesClient::ShowAchievements() {
    _screen = GameServicesScreen::Achievements;
    RefreshServerScreens();
    if (!Trace::Enabled()) {
        return;
    }
    nlohmann::json rows = nlohmann::json::array();
    for (const AchievementRow& row : Achievements()) {
        rows.push_back({{"name", row.name}, {"unlocked", row.unlocked}});
    }
    Record("showAchievements", IsSignedIn() ? rows : nlohmann::json("signed-out"));
}

// After this, a sign-in that completes no longer triggers a refresh.
void GameServicesClient::CloseScreen() {
    _screen = GameServicesScreen::None;
}

// The file

void GameServicesClient::Load() {
    // A missing or refused file leaves the maps empty, and the player starts without results.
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
    if (const auto times = content->find("unlocked_at"); times != content->end()) {
        for (const auto& [id, at] : times->items()) {
            // A time is kept only for an achievement that is unlocked and only if it parses.
            // Otherwise the time is dropped and the unlock itself stays.
            if (_unlocked.contains(id) && wire::ParseTime(at.get<std::string>())) {
                _unlockedAt[id] = at.get<std::string>();
            }
        }
    }
}

void GameServicesClient::Save() {
    // Created as an explicit object because a default JSON value is null, which ValidContent would
    // refuse when no score is stored. The achievements array below is explicit for the same
    // reason.
    nlohmann::json boards = nlohmann::json::object();
    for (const auto& [id, score] : _best) {
        boards[id] = score;
    }
    nlohmann::json achievements = nlohmann::json::array();
    for (const std::string& id : _unlocked) {
        achievements.push_back(id);
    }
    nlohmann::json content = {{"format", kFormat}, {"leaderboards", boards}, {"achievements", achievements}};
    // Leaving the key out is valid under the same format number, since ValidContent treats it as
    // optional.
    if (!_unlockedAt.empty()) {
        content["unlocked_at"] = _unlockedAt;
    }
    _file.Save(content);
}

} // namespace bl::services
