#pragma once
// A scripted stand-in for bottleline-server behind a transport without sockets: requests are answered
// on the next Poll by a small in-memory model of the contract (accounts, scores by idempotency key,
// unlocks, events by analytics id), or not at all while it is offline. Bodies go through the wire
// layer, as the real server's do.

#include "engine/services/HttpTransport.h"
#include "engine/services/wire/Wire.h"

#include <algorithm>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace bl::test {

class FakeServer final : public services::HttpTransport {
    struct Pending {
        services::HttpRequest request;
        Done done;
    };

public:
    struct Seen {
        std::string method;
        std::string path; // without the base URL
        std::string body;
        std::string bearer;
        double at = 0.0;
    };

    static constexpr const char* kBase = "http://fake.test";

    /// While false, every request ends with no answer (status 0).
    bool online = true;
    /// While true, the server does the work but the answer is lost on the way back.
    bool loseAnswers = false;
    /// Answered instead of the model, when set: the status and body of every answer.
    int forcedStatus = 0;
    double forcedRetryAfter = 0.0;
    /// The test's clock, stamped on each request seen.
    const double* clock = nullptr;

    std::vector<Seen> seen;
    std::map<std::string, std::string> tokens;              // token → player
    std::map<std::string, std::set<std::string>> scoreKeys; // player → keys taken
    std::map<std::string, int64_t> best;                    // player → best score
    std::set<std::string> unlockKeys;
    std::map<std::string, std::vector<std::string>> events; // analytics id → event names
    std::vector<std::string> deletedIds;

    void Begin(services::HttpRequest request, Done done) override {
        _pending.push_back({std::move(request), std::move(done)});
    }
    void Poll() override {
        std::deque<Pending> now = std::move(_pending);
        _pending.clear();
        for (Pending& p : now) {
            p.done(Answer(p.request));
        }
    }
    std::size_t InFlight() const override { return _pending.size(); }
    bool WaitAll(double) override {
        while (!_pending.empty()) {
            Poll();
        }
        return true;
    }

    /// A transport of one client's own onto this server: its requests are answered by the same model on
    /// its Poll, and those still under way when it goes are dropped with it, never answered, as a real
    /// transport closed with its client drops them. A client that restarts with a connection of its own
    /// so never has an answer run into the client that went.
    class Connection final : public services::HttpTransport {
    public:
        explicit Connection(FakeServer& server) : _server(&server) {}
        void Begin(services::HttpRequest request, Done done) override {
            _pending.push_back({std::move(request), std::move(done)});
        }
        void Poll() override {
            std::deque<Pending> now = std::move(_pending);
            _pending.clear();
            for (Pending& p : now) {
                p.done(_server->Answer(p.request));
            }
        }
        std::size_t InFlight() const override { return _pending.size(); }
        bool WaitAll(double) override {
            while (!_pending.empty()) {
                Poll();
            }
            return true;
        }

    private:
        FakeServer* _server;
        std::deque<Pending> _pending;
    };

    /// The requests seen whose method and path start as `prefix` ("POST /v1/events").
    std::vector<Seen> Requests(const std::string& prefix) const {
        std::vector<Seen> out;
        for (const Seen& s : seen) {
            if ((s.method + " " + s.path).starts_with(prefix)) {
                out.push_back(s);
            }
        }
        return out;
    }

private:
    static services::HttpResponse Json(int status, const nlohmann::json& body) {
        return {status, body.dump(), 0.0, ""};
    }
    static services::HttpResponse Fail(wire::ErrorCode code) {
        return Json(wire::HttpStatus(code), wire::ToJson(wire::ErrorBody{{code, "fake"}}));
    }

    services::HttpResponse Answer(const services::HttpRequest& r) {
        const std::string path = r.url.substr(std::string(kBase).size());
        seen.push_back({r.method, path, r.body, r.bearer, clock != nullptr ? *clock : 0.0});
        if (!online) {
            return {0, "", 0.0, "offline"};
        }
        if (forcedStatus != 0) {
            services::HttpResponse forced = Fail(forcedStatus == 503   ? wire::ErrorCode::Unavailable
                                                 : forcedStatus == 422 ? wire::ErrorCode::Invalid
                                                                       : wire::ErrorCode::BadRequest);
            forced.retryAfterSeconds = forcedRetryAfter;
            return forced;
        }
        services::HttpResponse answer = Model(r, path);
        return loseAnswers ? services::HttpResponse{0, "", 0.0, "lost"} : answer;
    }

    services::HttpResponse Model(const services::HttpRequest& r, const std::string& path) {
        wire::Error error;
        const std::string player = tokens.contains(r.bearer) ? tokens[r.bearer] : "";
        if (r.method == "POST" && path == "/v1/players") {
            const std::string id = "p" + std::to_string(tokens.size() + 1);
            const std::string token = "token-of-" + id + "-0123456789abcdef";
            tokens[token] = id;
            return Json(201, wire::ToJson(wire::PlayerCreated{id, token, "Captain " + id}));
        }
        if (r.method == "GET" && path == "/v1/players/me") {
            return player.empty() ? Fail(wire::ErrorCode::Unauthorized)
                                  : Json(200, wire::ToJson(wire::PlayerMe{player, "Captain " + player,
                                                                          "2026-12-26T00:00:00.000Z"}));
        }
        if (r.method == "POST" && path.starts_with("/v1/leaderboards/")) {
            if (player.empty()) {
                return Fail(wire::ErrorCode::Unauthorized);
            }
            const auto body = wire::Parse<wire::SubmitScore>(nlohmann::json::parse(r.body), error);
            if (!body) {
                return Fail(error.code);
            }
            if (scoreKeys[player].insert(body->key).second) {
                best[player] = std::max(best.contains(player) ? best[player] : -1, body->score);
            }
            return Json(200, wire::ToJson(wire::SubmitScoreResult{best[player], true, {1, 1}, {1, 1}}));
        }
        if (r.method == "POST" && path.starts_with("/v1/achievements/")) {
            if (player.empty()) {
                return Fail(wire::ErrorCode::Unauthorized);
            }
            const auto body = wire::Parse<wire::UnlockAchievement>(nlohmann::json::parse(r.body), error);
            if (!body) {
                return Fail(error.code);
            }
            unlockKeys.insert(body->key);
            return Json(200, wire::ToJson(wire::UnlockResult{true, "2026-12-26T00:00:00.000Z"}));
        }
        if (r.method == "POST" && path == "/v1/events") {
            const auto body = wire::Parse<wire::PostEvents>(nlohmann::json::parse(r.body), error);
            if (!body) {
                return Fail(error.code);
            }
            for (const wire::Event& e : body->events) {
                events[body->analyticsId].push_back(e.name);
            }
            return Json(202, wire::ToJson(wire::EventsAccepted{int64_t(body->events.size())}));
        }
        if (r.method == "DELETE" && path.starts_with("/v1/events/")) {
            const std::string id = path.substr(std::string("/v1/events/").size());
            const int64_t deleted = events.contains(id) ? int64_t(events[id].size()) : 0;
            events.erase(id);
            deletedIds.push_back(id);
            return Json(200, wire::ToJson(wire::EventsDeleted{"r1", deleted, "2026-12-26T00:00:00.000Z"}));
        }
        if (r.method == "GET" && path.starts_with("/v1/leaderboards/Highscore?")) {
            // Everyone's best, higher first; the week is the same board here.
            wire::Board board{"Highscore", path.find("span=week") != std::string::npos ? wire::Span::Week
                                                                                       : wire::Span::All};
            std::vector<std::pair<int64_t, std::string>> order;
            for (const auto& [who, score] : best) {
                order.push_back({-score, who});
            }
            std::sort(order.begin(), order.end());
            board.total = int64_t(order.size());
            for (std::size_t i = 0; i < order.size(); ++i) {
                const wire::BoardRow row{int64_t(i + 1), "Captain " + order[i].second, -order[i].first,
                                         "2026-12-26T00:00:00.000Z", false};
                if (i < 10) {
                    board.top.push_back(row);
                }
                board.around.push_back(row);
                if (order[i].second == player) {
                    board.me = row;
                }
            }
            return Json(200, wire::ToJson(board));
        }
        if (r.method == "GET" && path == "/v1/achievements") {
            wire::AchievementList list;
            for (const wire::AchievementSpec& entry : wire::Achievements()) {
                const bool mine = !player.empty() && entry.id == "Tipsy" && !unlockKeys.empty();
                list.achievements.push_back(
                    {std::string(entry.id), std::string(entry.name), std::string(entry.description), 50.0,
                     mine, mine ? std::optional<std::string>("2026-12-26T00:00:00.000Z") : std::nullopt});
            }
            return Json(200, wire::ToJson(list));
        }
        return Fail(wire::ErrorCode::NotFound);
    }

    std::deque<Pending> _pending;
};

} // namespace bl::test
