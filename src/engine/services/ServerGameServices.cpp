/*
 * Keeps the player's account on one server, delivers scores and unlocks to it, and holds the last
 * answers for the screens. Sign-in checks the stored token or makes an account, and ends in
 * SignInDone either way. Submissions enter the outbox whether or not the player is signed in, and
 * Deliver sends them one at a time once they are. Poll has to run regularly, because it brings in
 * the answers and starts the next delivery.
 */
#include "engine/services/ServerGameServices.h"

#include "engine/core/Log.h"

#include <algorithm>

namespace bl::services {
namespace {

constexpr int kFormat = 1;

// LoadAccount reads the fields unchecked, so they are proven here. One bad account rejects the
// whole file, those of other servers included.
bool ValidAccounts(const nlohmann::json& content) {
    if (content.value("format", 0) != kFormat) {
        return false;
    }
    const auto accounts = content.find("accounts");
    if (accounts == content.end() || !accounts->is_object()) {
        return false;
    }
    return std::all_of(accounts->begin(), accounts->end(), [](const nlohmann::json& a) {
        return a.is_object() && a.contains("player") && a["player"].is_string() && a.contains("token") &&
               a["token"].is_string() && wire::IsValidToken(a["token"].get<std::string>()) &&
               a.contains("name") && a["name"].is_string();
    });
}

// The parts are not checked here because ParseStored gives nullopt for one that does not parse,
// leaving the others usable.
bool ValidAnswers(const nlohmann::json& content) {
    return content.value("format", 0) == kFormat;
}

// Text that is not JSON and JSON of the wrong shape both give nullopt, so callers treat them like
// a failed request.
template <typename T>
std::optional<T> ParseBody(const HttpResponse& response) {
    wire::Error error;
    const std::optional<nlohmann::json> body = wire::ParseJsonText(response.body, error);
    if (!body) {
        return std::nullopt;
    }
    return wire::Parse<T>(*body, error);
}

template <typename T>
std::optional<T> ParseStored(const nlohmann::json& content, const char* key) {
    const auto it = content.find(key);
    if (it == content.end()) {
        return std::nullopt;
    }
    wire::Error error;
    return wire::Parse<T>(*it, error);
}

} // namespace

ServerGameServices::ServerGameServices(ServicesServer& server, std::filesystem::path folder,
                                       PrefsFileSystem& fs, RealClock clock, WallClock wall)
    : _server(&server), _accountFile("Game services", folder, kAccountFileName, fs),
      _answersFile("Game services", folder, kScreensFileName, fs),
      _outbox("Game services", folder, kOutboxFileName, fs, clock), _clock(std::move(clock)),
      _wall(std::move(wall)) {
    // LoadAnswers compares the file's player with _player, so the account must be loaded first.
    LoadAccount();
    LoadAnswers();
}

// The account

void ServerGameServices::LoadAccount() {
    const std::optional<nlohmann::json> content = _accountFile.Load(ValidAccounts);
    if (!content) {
        return;
    }
    const nlohmann::json& accounts = content->at("accounts");
    // Accounts are keyed by base URL. Without an entry for this server the token stays empty, and
    // BeginSignIn makes an account.
    const auto it = accounts.find(_server->BaseUrl());
    if (it != accounts.end()) {
        _player = (*it)["player"].get<std::string>();
        _token = (*it)["token"].get<std::string>();
        _name = (*it)["name"].get<std::string>();
    }
}

void ServerGameServices::SaveAccount() {
    // Accounts on other servers stay as they are.
    nlohmann::json content = _accountFile.Load(ValidAccounts).value_or(nlohmann::json{{"format", kFormat}});
    if (!content.contains("accounts")) {
        content["accounts"] = nlohmann::json::object();
    }
    content["accounts"][_server->BaseUrl()] = {{"player", _player}, {"token", _token}, {"name", _name}};
    _accountFile.Save(content);
}

void ServerGameServices::BeginSignIn() {
    if (_signedIn || _signingIn) {
        return;
    }
    // Stays set through a switch to CreateAccount until SignInDone, so a second call cannot start
    // a parallel sign-in.
    _signingIn = true;
    if (_token.empty()) {
        CreateAccount();
        return;
    }
    _server->Send({"GET", "/v1/players/me", nullptr, _token, ""}, [this](const HttpResponse& r) {
        if (r.status == 200) {
            // A 200 with an unreadable body falls through to the failure below and keeps the
            // account.
            if (const std::optional<wire::PlayerMe> me = ParseBody<wire::PlayerMe>(r)) {
                if (me->name != _name) {
                    _name = me->name;
                    SaveAccount();
                }
                SignInDone(true);
                return;
            }
        }
        if (r.status == 401) {
            // The account is gone from the server (deleted, or another server at this address).
            Log::Warning("Game services: the server does not know this device's account; making a new one");
            CreateAccount();
            return;
        }
        // Ten tries that fail in the same way give one log line. A success clears _lastProblem, so
        // a later failure is logged again.
        if (AnswerProblem(r) != _lastProblem) {
            _lastProblem = AnswerProblem(r);
            Log::Warning("Game services: sign-in failed (" + _lastProblem + ")");
        }
        SignInDone(false);
    });
}

void ServerGameServices::CreateAccount() {
    _server->Send({"POST", "/v1/players", nullptr, "", ""}, [this](const HttpResponse& r) {
        const std::optional<wire::PlayerCreated> created =
            r.status == 201 ? ParseBody<wire::PlayerCreated>(r) : std::nullopt;
        if (!created) {
            if (AnswerProblem(r) != _lastProblem) {
                _lastProblem = AnswerProblem(r);
                Log::Warning("Game services: could not make the device account (" + _lastProblem + ")");
            }
            SignInDone(false);
            return;
        }
        // Worked out before _player is overwritten. A first account, with _player still empty, is
        // not a change.
        const bool otherAccount = !_player.empty() && _player != created->player;
        _player = created->player;
        _token = created->token;
        _name = created->name;
        SaveAccount();
        if (otherAccount) {
            // The cached answers were fetched for the former player, so they are cleared in memory
            // and on disk. Queued requests stay and go out with the new token.
            _answers = {};
            SaveAnswers();
        }
        SignInDone(true);
    });
}

void ServerGameServices::SignInDone(bool ok) {
    _signingIn = false;
    if (ok) {
        _lastProblem.clear();
        _signedIn = true;
        // Lets TakeSignedIn report this success once; signing in again after a 401 is reported
        // anew.
        _signedInReported = false;
    }
}

bool ServerGameServices::TakeSignedIn() {
    if (_signedInReported) {
        return false;
    }
    _signedInReported = true;
    return true;
}

// Scores and unlocks

void ServerGameServices::SubmitScore(int64_t score, std::string_view board, std::string replay) {
    std::optional<std::string> proof;
    // A run too long for the request's limit goes without its replay: the score is kept, unverified.
    if (!replay.empty() && replay.size() <= wire::kMaxReplayChars) {
        proof = std::move(replay);
    } else if (!replay.empty()) {
        Log::Warning("Game services: the run's replay is " + std::to_string(replay.size()) +
                     " characters, more than a submission may carry; the score goes without it");
    }
    // The random id is made once and stored with the request, so each resend carries the same one
    // and the server can tell it from a new score.
    const wire::SubmitScore body{score, MakeRandomId("s_"), std::move(proof)};
    _outbox.Add(
        {"score", "POST", "/v1/leaderboards/" + std::string(board) + "/scores", wire::ToJson(body), true});
    Deliver();
}

void ServerGameServices::UnlockAchievement(std::string_view achievement) {
    const wire::UnlockAchievement body{MakeRandomId("u_")};
    _outbox.Add({"unlock", "POST", "/v1/achievements/" + std::string(achievement) + "/unlock",
                 wire::ToJson(body), true});
    Deliver();
}

void ServerGameServices::Poll() {
    // Answers come first: one that frees the outbox lets Deliver send the next request in the same
    // call.
    _server->Poll();
    Deliver();
}

void ServerGameServices::Deliver() {
    if (!_signedIn) {
        return;
    }
    const OutboxEntry* due = _outbox.Due();
    if (due == nullptr) {
        return;
    }
    // The id is copied because the entry can be gone from the outbox by the time the answer comes.
    const int64_t id = due->id;
    _outbox.Sending(id);
    // The token is read at send time, not when the request was queued, so a request that waited
    // through a sign-in uses the current one.
    _server->Send({due->method, due->path, due->body, due->needsToken ? _token : "", ""},
                  [this, id](const HttpResponse& r) {
                      const OutboxResult result = _outbox.Answered(id, r);
                      // After a 401 the request stays queued, and BeginSignIn tries the stored
                      // token on its own before it makes a new account. After a delivery the
                      // screens refresh once the outbox is empty: five queued scores cause one
                      // refresh, not five, and none if no answers were held before.
                      if (result == OutboxResult::Unauthorized) {
                          _signedIn = false;
                          BeginSignIn();
                      } else if (result == OutboxResult::Delivered && _outbox.Empty() && _refreshesOut == 0 &&
                                 !_answers.loading && (_answers.allTime || _answers.achievements)) {
                          // What the screens show moved with it.
                          RefreshScreens();
                      }
                  });
}

// The screens' answers

void ServerGameServices::RefreshScreens() {
    if (!_signedIn || _refreshesOut > 0) {
        return;
    }
    _answers.loading = true;
    _refreshFailed = false;
    // Must equal the number of Send calls below, as each answer takes one off in RefreshDone; a
    // lower count would end the refresh early, a higher one would leave it loading.
    _refreshesOut = 3;
    const std::string board = "/v1/leaderboards/" + std::string(wire::kHighscoreBoard);
    _server->Send(
        {"GET", board + "?span=all&limit=10&around=me", nullptr, _token, ""}, [this](const HttpResponse& r) {
            std::optional<wire::Board> b = r.status == 200 ? ParseBody<wire::Board>(r) : std::nullopt;
            if (b) {
                _answers.allTime = std::move(b);
            } else {
                _refreshFailed = true;
            }
            RefreshDone();
        });
    _server->Send(
        {"GET", board + "?span=week&limit=1&around=me", nullptr, _token, ""}, [this](const HttpResponse& r) {
            std::optional<wire::Board> b = r.status == 200 ? ParseBody<wire::Board>(r) : std::nullopt;
            if (b) {
                _answers.thisWeek = std::move(b);
            } else {
                _refreshFailed = true;
            }
            RefreshDone();
        });
    _server->Send({"GET", "/v1/achievements", nullptr, _token, ""}, [this](const HttpResponse& r) {
        std::optional<wire::AchievementList> a =
            r.status == 200 ? ParseBody<wire::AchievementList>(r) : std::nullopt;
        if (a) {
            _answers.achievements = std::move(a);
        } else {
            _refreshFailed = true;
        }
        RefreshDone();
    });
}

void ServerGameServices::RefreshDone() {
    if (--_refreshesOut > 0) {
        return;
    }
    _answers.loading = false;
    // One failure out of three marks everything offline, though the parts that did arrive are
    // already in _answers and a failed part keeps its earlier answer. The time and the file are
    // then left as they were.
    _answers.offline = _refreshFailed;
    if (!_refreshFailed) {
        _answers.answeredAt = wire::FormatTime(_wall() * 1000);
        SaveAnswers();
    }
}

void ServerGameServices::LoadAnswers() {
    const std::optional<nlohmann::json> content = _answersFile.Load(ValidAnswers);
    // Answers saved for another account are ignored. The check for an empty _player stops a file
    // without a player, which reads as "", from matching a device with no account.
    if (!content || content->value("player", "") != _player || _player.empty()) {
        return;
    }
    _answers.allTime = ParseStored<wire::Board>(*content, "all");
    _answers.thisWeek = ParseStored<wire::Board>(*content, "week");
    _answers.achievements = ParseStored<wire::AchievementList>(*content, "achievements");
    _answers.answeredAt = content->value("answered_at", "");
    // Until a refresh answers, what is shown is from an earlier run.
    _answers.offline = true;
}

void ServerGameServices::SaveAnswers() {
    nlohmann::json content = {{"format", kFormat}, {"player", _player}, {"answered_at", _answers.answeredAt}};
    // A part without an answer is left out, not stored as null, so ParseStored finds no key and
    // gives nullopt.
    if (_answers.allTime) {
        content["all"] = wire::ToJson(*_answers.allTime);
    }
    if (_answers.thisWeek) {
        content["week"] = wire::ToJson(*_answers.thisWeek);
    }
    if (_answers.achievements) {
        content["achievements"] = wire::ToJson(*_answers.achievements);
    }
    _answersFile.Save(content);
}

} // namespace bl::services
