// libFuzzer target for the server's request handling; scripts/fuzz-server builds and runs it.
//
// An input is a request: its first byte picks the method, then the target up to a newline, the
// Authorization header up to the next, and the rest is the body. It goes through the Api's routing and
// every validator of the wire layer over a store that answers at once, and the body is also read as each
// body type directly. Every request must be answered exactly once, with a status of the contract and,
// for errors, the contract's error body.

#include "engine/services/wire/Wire.h"
#include "server/Api.h"
#include "server/RankIndex.h"
#include "server/Secrets.h"

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

namespace {

using namespace bl::server;

// The one token that FindPlayerByToken recognises; any other finds no player.
constexpr const char* kToken = "fuzzfuzzfuzzfuzzfuzzfuzzfuzzfuzzfuzzfuzzfuz";

// Traps instead of using assert, so the check also holds in builds with NDEBUG, and libFuzzer
// keeps the input that caused it.
void Expect(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

// Answers every write at once and knows one player, whose token is kToken.
class InstantStore final : public Store {
public:
    std::string_view Kind() const override { return "sqlite"; }
    bool Start(std::string&) override { return true; }
    void Stop() override {}
    void SetListener(ChangeListener* listener) override { _listener = listener; }
    void SetBatchObserver(std::function<void(std::size_t)>) override {}
    void CreatePlayer(NewPlayer p, Completion<PlayerRecord> done) override {
        // Number 2 keeps a created player apart from the known one, which FindPlayerByToken
        // returns as number 1.
        done(StoreResult<PlayerRecord>::Success({2, p.id, p.name, p.created}));
    }
    void DeletePlayer(PlayerDeletion, Completion<Done> done) override {
        done(StoreResult<Done>::Success({}));
    }
    // Reports each submission as a changed best without comparing it with an earlier score. The
    // listener is told before w.rank runs, so ranks taken from the index can count this score;
    // without a rank function the outcome's ranks stay empty.
    void SubmitScore(ScoreWrite w, Completion<ScoreOutcome> done) override {
        ScoreOutcome outcome{w.score, true, {}, false, false};
        if (_listener != nullptr) {
            _listener->OnBestChanged({w.player, w.board, false, w.score, w.now, 0});
        }
        if (w.rank) {
            outcome.ranks = w.rank(outcome);
        }
        done(StoreResult<ScoreOutcome>::Success(outcome));
    }
    void UnlockAchievement(UnlockWrite w, Completion<UnlockOutcome> done) override {
        done(StoreResult<UnlockOutcome>::Success({true, w.now, false}));
    }
    void AddEvents(EventsWrite w, Completion<int64_t> done) override {
        done(StoreResult<int64_t>::Success(static_cast<int64_t>(w.events.size())));
    }
    void DeleteEvents(EventsDeletion, Completion<int64_t> done) override {
        done(StoreResult<int64_t>::Success(0));
    }
    bool Healthy() override { return true; }
    StoreResult<std::optional<PlayerRecord>> FindPlayerByToken(const TokenHash& hash) override {
        if (hash == HashToken(kToken)) {
            return StoreResult<std::optional<PlayerRecord>>::Success(
                PlayerRecord{1, "p_fuzz", "Captain Gull 1000", 0});
        }
        // An unknown token is a successful lookup with no player in it, not a store failure.
        return StoreResult<std::optional<PlayerRecord>>::Success(std::nullopt);
    }
    StoreResult<std::vector<UnlockRecord>> Unlocks(PlayerKey) override {
        return StoreResult<std::vector<UnlockRecord>>::Success({{"Tipsy", 0}});
    }
    // Ignores the names asked for and visits one event whose content is the current request's
    // body, so the fuzzer also controls what the code reading stored events receives.
    StoreResult<Done> ForEachEvent(const std::vector<std::string>&,
                                   const std::function<void(const StoredEvent&)>& visit) override {
        visit({"levelEnd", 0, _lastBody});
        return StoreResult<Done>::Success({});
    }
    StoreResult<Done> LoadSnapshot(SnapshotSink&, Millis) override { return StoreResult<Done>::Success({}); }

    // Must be set before Api::Handle runs, as ForEachEvent reads it during the call.
    std::string _lastBody;

private:
    // Not owned, and null until SetListener is called.
    ChangeListener* _listener = nullptr;
};

template <typename T>
void TryBody(const nlohmann::json& body) {
    bl::wire::Error error;
    if (const std::optional<T> parsed = bl::wire::Parse<T>(body, error)) {
        // What reads must write back and read again the same way.
        bl::wire::Error again;
        Expect(bl::wire::Parse<T>(bl::wire::ToJson(*parsed), again).has_value());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // Runs once, before the first token is hashed or the Api is built; the static objects below
    // then serve every later input too.
    static const bool ready = InitSecrets();
    Expect(ready);
    static InstantStore store;
    static RankIndex index;
    static Metrics metrics;
    static ApiOptions options = [] {
        ApiOptions o;
        o.adminToken = "admin-token-for-the-fuzzer";
        o.origins = {"https://play.example"};
        o.addressPerSecond = 0;
        o.tokenPerSecond = 0;
        return o;
    }();
    // A static initializer connects the index to the store exactly once, before the Api is built
    // on both.
    static bool wired = [] {
        store.SetListener(&index);
        return true;
    }();
    (void)wired;
    // The clock returns a constant, so an input doesn't behave differently with the time of the
    // run.
    static Api api(
        store, index, metrics, [] { return Millis{1798113600000}; }, options);

    if (size == 0) {
        return 0;
    }
    static const char* kMethods[] = {"GET", "POST", "DELETE", "PUT", "OPTIONS", "HEAD", "PATCH", "get"};
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    Request request;
    // The remainder by 8 depends only on the low three bits, which leaves the top bit free to
    // choose the origin below: 0x81 gives POST with an origin, 0x01 POST without one.
    request.method = kMethods[data[0] % 8];
    const std::size_t line = text.find('\n');
    // Without a newline, line is npos and the whole text becomes the target. For "/a", "key" and
    // "{}" on separate lines, line is 2 and auth is 6, so the header takes 6 - 2 - 1 = 3
    // characters and the body starts at 7.
    request.target = text.substr(0, line);
    if (line != std::string::npos) {
        const std::size_t auth = text.find('\n', line + 1);
        request.authorization =
            text.substr(line + 1, auth == std::string::npos ? std::string::npos : auth - line - 1);
        if (auth != std::string::npos) {
            request.body = text.substr(auth + 1);
        }
    }
    if ((data[0] & 0x80) != 0) {
        // The same origin as in the options, so these requests come from a listed one.
        request.origin = "https://play.example";
    }
    request.peer = "192.0.2.1";
    store._lastBody = request.body;

    int answers = 0;
    Response answer;
    api.Handle(request, [&](Response response) {
        ++answers;
        answer = std::move(response);
    });
    // Can be checked straight after Handle because the store calls its completions before
    // returning. Zero means a dropped request, two a completion called again.
    Expect(answers == 1);
    static const int kStatuses[] = {200, 201, 202, 204, 400, 401, 404, 405, 413, 422, 429, 503};
    Expect(std::find(std::begin(kStatuses), std::end(kStatuses), answer.status) != std::end(kStatuses));
    if (answer.status >= 400) {
        bl::wire::Error error;
        // The false argument makes unreadable text give a discarded value instead of an exception,
        // leaving the verdict to Parse and the check below.
        const nlohmann::json body = nlohmann::json::parse(answer.body, nullptr, false);
        const std::optional<bl::wire::ErrorBody> parsed = bl::wire::Parse<bl::wire::ErrorBody>(body, error);
        // The code in the body must map to the status actually sent, so the two can't disagree.
        Expect(parsed.has_value() && bl::wire::HttpStatus(parsed->error.code) == answer.status);
    }

    bl::wire::Error error;
    // The whole target is passed, path included, and the result is ignored: only a crash or
    // sanitizer report matters here.
    bl::wire::ParseBoardQuery(request.target, error);
    // Reads the body whatever the Api answered, so the validators are reached even when the
    // request had a wrong path or token.
    if (const std::optional<nlohmann::json> body = bl::wire::ParseJsonText(request.body, error)) {
        TryBody<bl::wire::SubmitScore>(*body);
        TryBody<bl::wire::UnlockAchievement>(*body);
        TryBody<bl::wire::PostEvents>(*body);
        TryBody<bl::wire::Board>(*body);
        TryBody<bl::wire::AchievementList>(*body);
        TryBody<bl::wire::SubmitScoreResult>(*body);
        TryBody<bl::wire::ErrorBody>(*body);
    }
    return 0;
}
