#pragma once
// The HTTP API of bottleline-server: every route of the contract, as functions of the request, the store
// and the rank index. A read is answered before Handle returns; a write is answered from the store's
// thread once it is durable (or with 503 when the store could not take it). Nothing here sees a socket.
//
//     Api api(store, index, metrics, clock, options);
//     api.Handle(request, [](Response response) { ... write it ... });

#include "server/Http.h"
#include "server/Metrics.h"
#include "server/RateLimiter.h"
#include "server/Site.h"
#include "server/Store.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace bl::server {

class RankIndex;
class ReplayChecks;

/// An error answer: the contract's status and code, a message, and Retry-After where it applies.
struct ErrorReply {
    int status = 400;
    std::string code;
    std::string message;
    int64_t retryAfterSeconds = 0;
};

struct ApiOptions {
    std::string version;
    /// The admin routes answer only when this is set (the token read from --admin-token-file).
    std::optional<std::string> adminToken;
    /// Origins that get CORS headers; no others do.
    std::vector<std::string> origins;
    /// Requests per second and burst per caller address, and per player token; 0 turns a limit off.
    double addressPerSecond = 200;
    double addressBurst = 800;
    double tokenPerSecond = 20;
    double tokenBurst = 120;
    /// Take the caller's address from the last X-Forwarded-For entry (only behind a trusted proxy).
    bool trustForwardedFor = false;
    /// Checks the replays that come with scores; without one every score is stored unverified.
    ReplayChecks* replays = nullptr;
};

/// The milliseconds since the Unix epoch, now; injected so tests can move time.
using Clock = std::function<Millis()>;

class Api {
public:
    Api(Store& store, RankIndex& index, Metrics& metrics, Clock clock, ApiOptions options,
        std::optional<Site> site = std::nullopt);

    /// Answers `request` through `reply`, exactly once.
    void Handle(const Request& request, Reply reply);

    /// The route a target names, for the metrics.
    static Route RouteOf(std::string_view target);

    /// An error answer with the contract's body and status.
    static Response ErrorResponse(const ErrorReply& error);

private:
    struct Call;
    void Dispatch(const std::shared_ptr<Call>& call);
    void Health(const std::shared_ptr<Call>& call);
    void CreatePlayer(const std::shared_ptr<Call>& call);
    void Me(const std::shared_ptr<Call>& call);
    void DeleteMe(const std::shared_ptr<Call>& call);
    void Board(const std::shared_ptr<Call>& call, std::string_view board, std::string_view query);
    void SubmitScore(const std::shared_ptr<Call>& call, std::string_view board);
    void WriteScore(const std::shared_ptr<Call>& call, ScoreWrite write);
    void AchievementList(const std::shared_ptr<Call>& call);
    void Unlock(const std::shared_ptr<Call>& call, std::string_view achievement);
    void PostEvents(const std::shared_ptr<Call>& call);
    void DeleteEvents(const std::shared_ptr<Call>& call, std::string_view analyticsId);
    void MetricsText(const std::shared_ptr<Call>& call);
    void AdminLevels(const std::shared_ptr<Call>& call, bool json);

    /// How the token is looked up: Exact asks the store; Recent may answer from the node's cache, for the
    /// writes (the store checks the player again inside the write) and the board reads.
    enum class Lookup { Exact, Recent };
    /// Finds the caller from the bearer token; answers 401 (or 503) itself and returns false when it can't.
    bool Authenticate(const std::shared_ptr<Call>& call, bool required, Lookup lookup = Lookup::Exact);
    void AddCors(const Request& request, Response& response) const;

    Store& _store;
    RankIndex& _index;
    Metrics& _metrics;
    Clock _clock;
    ApiOptions _options;
    std::optional<Site> _site;
    RateLimiter _addressLimiter;
    RateLimiter _tokenLimiter;
};

} // namespace bl::server
