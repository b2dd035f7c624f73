/*
 * Turns one HTTP request into one reply. Handle wraps the request in a shared Call, RouteOf names
 * its route, and Dispatch makes the checks common to the API routes before it passes the Call to
 * that route's handler. Handlers that read answer at once, while those that write hand the store a
 * callback that holds the Call and answers from there. Either way the answer leaves through
 * Call::Finish, which adds the shared headers and records the metrics. A helper that returns false
 * or an empty value after an error leaves its caller nothing to do but return, since a Call is to
 * be answered once.
 */
#include "server/Api.h"

#include "engine/services/wire/Wire.h"
#include "server/LevelFunnel.h"
#include "server/RankIndex.h"
#include "server/ReplayChecks.h"
#include "server/Secrets.h"

#include <chrono>
#include <cmath>

namespace bl::server {
namespace {

using nlohmann::json;

constexpr std::string_view kJson = "application/json";

// Carries a parsing error over unchanged. The last field is the retry time, and 0 means that
// ErrorResponse sends no Retry-After.
ErrorReply FromWire(const wire::Error& error) {
    return ErrorReply{wire::HttpStatus(error.code), std::string(wire::CodeName(error.code)), error.message,
                      0};
}

// Status and code name both come from the one ErrorCode, so they cannot disagree. retryAfter is in
// seconds; callers pass it for conditions that pass with time, such as a full queue or a rate
// limit.
ErrorReply Failure(wire::ErrorCode code, std::string message, int64_t retryAfter = 0) {
    return ErrorReply{wire::HttpStatus(code), std::string(wire::CodeName(code)), std::move(message),
                      retryAfter};
}

// Also the answer while the rank index is stale, so clients see one kind of temporary failure,
// with a retry after 1 second.
ErrorReply StoreUnavailable() {
    return Failure(wire::ErrorCode::Unavailable, "the store cannot take this now; try again shortly", 1);
}

Response JsonResponse(int status, const json& body) {
    Response response;
    response.status = status;
    response.contentType = std::string(kJson);
    // Messages may quote the request (a board's name); bytes that are not UTF-8 are replaced, not thrown.
    response.body = body.dump(-1, ' ', false, json::error_handler_t::replace);
    return response;
}

// Monotonic time for durations and the rate limiters, so setting the system clock neither
// stretches a measured request nor refills a limiter. Times that are stored or shown come from
// _clock instead.
double SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Strips spaces and tabs only, not line breaks. The result is a view into the caller's text, so
// that text must outlive it.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// The token of "Bearer TOKEN" (the scheme in any case), or nullopt when the header has another form.
std::optional<std::string_view> BearerToken(std::string_view header) {
    header = Trim(header);
    constexpr std::string_view kScheme = "bearer ";
    // The header is already trimmed, so "Bearer " with nothing after it has shrunk to 6 characters
    // and is refused here. Anything longer than the 7 of the scheme has at least one character of
    // token, and the loop below can index without a further check.
    if (header.size() <= kScheme.size()) {
        return std::nullopt;
    }
    // kScheme must stay in lower case, as only the header's side is lowered. Its last character is
    // the space, so a tab after "Bearer" does not match.
    for (std::size_t i = 0; i < kScheme.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(header[i])) != kScheme[i]) {
            return std::nullopt;
        }
    }
    return Trim(header.substr(kScheme.size()));
}

wire::BoardRow ToWireRow(const RankRow& row) {
    return wire::BoardRow{row.rank, row.name, row.score, wire::FormatTime(row.reachedAt), row.verified};
}

} // namespace

// The state of one request, held by shared_ptr and captured by the store's and the replay check's
// callbacks, so that the request, the player and the reply outlive Handle. The api pointer owns
// nothing: the Api must still exist when the last callback runs.
struct Api::Call {
    Request request;
    Reply reply;
    Route route = Route::Unknown;
    double started = 0;
    std::optional<PlayerRecord> player;
    Api* api = nullptr;

    // The one way out for a Call. The metrics and CORS headers need the response, so both come
    // before it is moved into the reply. The recorded time therefore ends just before the reply is
    // handed over.
    void Finish(Response response) {
        response.headers.emplace_back("X-Content-Type-Options", "nosniff");
        api->AddCors(request, response);
        api->_metrics.RecordRequest(route, response.status, SteadySeconds() - started);
        reply(std::move(response));
    }
    void Fail(const ErrorReply& error) { Finish(ErrorResponse(error)); }
    void Json(int status, const json& body) { Finish(JsonResponse(status, body)); }
};

// The limiters read _options, not the parameter, which has been moved from by then. Members are
// initialised in the order of their declaration, so _options has to stay declared before both
// limiters.
Api::Api(Store& store, RankIndex& index, Metrics& metrics, Clock clock, ApiOptions options,
         std::optional<Site> site)
    : _store(store), _index(index), _metrics(metrics), _clock(std::move(clock)), _options(std::move(options)),
      _site(std::move(site)), _addressLimiter(_options.addressPerSecond, _options.addressBurst),
      _tokenLimiter(_options.tokenPerSecond, _options.tokenBurst) {}

// The common JSON shape of errors: an "error" object with "code" and "message". Retry-After is
// added only for a positive wait.
Response Api::ErrorResponse(const ErrorReply& error) {
    Response response =
        JsonResponse(error.status, json{{"error", {{"code", error.code}, {"message", error.message}}}});
    if (error.retryAfterSeconds > 0) {
        response.headers.emplace_back("Retry-After", std::to_string(error.retryAfterSeconds));
    }
    return response;
}

// Works on the path alone; with no '?' find gives npos and substr keeps the whole target. Exact
// paths are compared first, then the prefixes that carry an id. The ids themselves are not checked
// here: an unknown board still gets Route::Board and its handler answers 404.
Route Api::RouteOf(std::string_view target) {
    std::string_view path = target.substr(0, target.find('?'));
    if (path == "/v1/health")
        return Route::Health;
    if (path == "/v1/players")
        return Route::Players;
    if (path == "/v1/players/me")
        return Route::PlayersMe;
    if (path == "/v1/achievements")
        return Route::Achievements;
    if (path == "/v1/events")
        return Route::Events;
    if (path == "/metrics")
        return Route::Metrics;
    if (path == "/admin/levels")
        return Route::AdminLevels;
    if (path == "/admin/levels.json")
        return Route::AdminLevelsJson;
    if (path.starts_with("/v1/leaderboards/")) {
        // 17 is the length of "/v1/leaderboards/". Dispatch cuts at the same place, so a changed
        // prefix means changing both.
        const std::string_view rest = path.substr(17);
        const std::size_t slash = rest.find('/');
        if (slash == std::string_view::npos)
            return rest.empty() ? Route::Unknown : Route::Board;
        // For "abc/scores" slash is 3 and the remainder "/scores" matches. An empty id ("/scores",
        // slash 0), a trailing slash ("abc/") and deeper paths are Unknown.
        return rest.substr(slash) == "/scores" && slash > 0 ? Route::Scores : Route::Unknown;
    }
    if (path.starts_with("/v1/achievements/")) {
        // "/v1/achievements/" happens to be 17 characters long too. Unlike a board, a bare
        // achievement id is no route: only "ID/unlock" is.
        const std::string_view rest = path.substr(17);
        const std::size_t slash = rest.find('/');
        return slash != std::string_view::npos && slash > 0 && rest.substr(slash) == "/unlock"
                   ? Route::Unlock
                   : Route::Unknown;
    }
    if (path.starts_with("/v1/events/")) {
        // 11 is the length of "/v1/events/". The id must be a single, non-empty path segment.
        const std::string_view rest = path.substr(11);
        return !rest.empty() && rest.find('/') == std::string_view::npos ? Route::EventsDelete
                                                                         : Route::Unknown;
    }
    // Unmatched paths under /v1 stay with the API and get its JSON 404. Whatever is left, other
    // paths under /admin included, goes to the site.
    if (path.starts_with("/v1/") || path == "/v1")
        return Route::Unknown;
    return Route::Site;
}

// Origins are compared as whole strings, scheme and port included. A request from an origin that
// is not listed is still answered, but without these headers the browser keeps the answer from the
// page.
void Api::AddCors(const Request& request, Response& response) const {
    if (request.origin.empty()) {
        return;
    }
    for (const std::string& origin : _options.origins) {
        if (origin == request.origin) {
            response.headers.emplace_back("Access-Control-Allow-Origin", origin);
            // The headers differ by origin, so a cache must not give one origin's answer to
            // another.
            response.headers.emplace_back("Vary", "Origin");
            // Browsers hide Retry-After from scripts on other origins unless it is exposed by
            // name.
            response.headers.emplace_back("Access-Control-Expose-Headers", "Retry-After");
            if (request.method == "OPTIONS") {
                response.headers.emplace_back("Access-Control-Allow-Methods", "GET, POST, DELETE");
                response.headers.emplace_back("Access-Control-Allow-Headers", "Authorization, Content-Type");
                // The browser may reuse the preflight's answer for 600 seconds, 10 minutes, before
                // it asks again.
                response.headers.emplace_back("Access-Control-Max-Age", "600");
            }
            return;
        }
    }
}

// The request is copied into the Call because the caller's object may be gone when a callback
// answers. The clock starts before routing, so the recorded time covers all the work done here.
void Api::Handle(const Request& request, Reply reply) {
    auto call = std::make_shared<Call>();
    call->request = request;
    call->reply = std::move(reply);
    call->started = SteadySeconds();
    call->api = this;
    call->route = RouteOf(request.target);
    Dispatch(call);
}

// The order of the checks matters: route, method, address rate, body size, query, then the
// handler. The cheap refusals come before any JSON is parsed or the store is asked. path and query
// are views into the Call's own target and last only as long as the Call, so a handler copies what
// its callback needs.
void Api::Dispatch(const std::shared_ptr<Call>& call) {
    const Request& request = call->request;
    const std::string_view target = request.target;
    const std::size_t question = target.find('?');
    const std::string_view path = target.substr(0, question);
    const std::string_view query =
        question == std::string_view::npos ? std::string_view() : target.substr(question + 1);

    // The site is served before the checks below, so the method list, the address rate and the
    // body limits do not apply to it.
    if (call->route == Route::Site) {
        if (_site) {
            call->Finish(_site->Serve(request));
        } else {
            call->Fail(Failure(wire::ErrorCode::NotFound, "no such route"));
        }
        return;
    }
    const bool admin = call->route == Route::AdminLevels || call->route == Route::AdminLevelsJson;
    // Without a configured admin token the admin routes answer exactly like unknown ones.
    // AdminLevels relies on this when it dereferences the token.
    if (call->route == Route::Unknown || (admin && !_options.adminToken)) {
        call->Fail(Failure(wire::ErrorCode::NotFound, "no such route"));
        return;
    }

    // Each route's methods.
    std::string_view allowed;
    // The default covers the routes that are only read: health, board, achievements, metrics and
    // the admin pages.
    switch (call->route) {
    case Route::Players:
    case Route::Scores:
    case Route::Unlock:
    case Route::Events:
        allowed = "POST";
        break;
    case Route::PlayersMe:
        allowed = "GET, DELETE";
        break;
    case Route::EventsDelete:
        allowed = "DELETE";
        break;
    default:
        allowed = "GET";
        break;
    }
    // GET and DELETE are searched for within the list because "GET, DELETE" allows both. Any other
    // method, HEAD included, comes out false.
    const bool methodAllowed = request.method == "GET"      ? allowed.find("GET") != std::string_view::npos
                               : request.method == "POST"   ? allowed == "POST"
                               : request.method == "DELETE" ? allowed.find("DELETE") != std::string_view::npos
                                                            : false;
    // A preflight ends here, before the address rate is charged. Its CORS headers are added in
    // Finish, so an origin that is not listed gets a bare 204, which the browser takes as a
    // refusal. OPTIONS without an Origin is no preflight and falls through to the 405.
    if (request.method == "OPTIONS" && !request.origin.empty()) {
        Response preflight;
        preflight.status = 204;
        call->Finish(std::move(preflight));
        return;
    }
    if (!methodAllowed) {
        Response response =
            ErrorResponse(Failure(wire::ErrorCode::MethodNotAllowed,
                                  std::string(request.method) + " is not a method of this route"));
        // HTTP requires a 405 to name the methods that are allowed.
        response.headers.emplace_back("Allow", std::string(allowed));
        call->Finish(std::move(response));
        return;
    }

    // The caller's address, for its rate only.
    std::string_view address = request.peer;
    // Each proxy appends the address it saw, so the last entry comes from the nearest one and the
    // earlier ones may be whatever the client sent: "a, b, c" gives "c". The option belongs on
    // only where a proxy sets this header; otherwise the caller would choose its own address.
    if (_options.trustForwardedFor && !request.forwardedFor.empty()) {
        const std::size_t comma = request.forwardedFor.rfind(',');
        address = Trim(comma == std::string::npos ? std::string_view(request.forwardedFor)
                                                  : std::string_view(request.forwardedFor).substr(comma + 1));
    }
    // A positive result is the number of seconds to wait and goes out as Retry-After; otherwise
    // the request has been let through.
    if (const int64_t wait = _addressLimiter.Take(address, SteadySeconds()); wait > 0) {
        call->Fail(Failure(wire::ErrorCode::RateLimited, "too many requests from this address", wait));
        return;
    }

    // Batches of events have a limit of their own. A body of exactly the limit passes.
    const std::size_t limit = call->route == Route::Events ? wire::kMaxEventsBodyBytes : wire::kMaxBodyBytes;
    if (request.body.size() > limit) {
        call->Fail(
            Failure(wire::ErrorCode::TooLarge, "the body is over " + std::to_string(limit / 1024) + " KiB"));
        return;
    }
    // A lone "?" leaves the query empty and passes.
    if (!query.empty() && call->route != Route::Board) {
        call->Fail(Failure(wire::ErrorCode::BadRequest, "this route takes no query parameters"));
        return;
    }

    switch (call->route) {
    case Route::Health:
        Health(call);
        return;
    case Route::Players:
        CreatePlayer(call);
        return;
    case Route::PlayersMe:
        if (request.method == "GET") {
            Me(call);
        } else {
            DeleteMe(call);
        }
        return;
    case Route::Board:
        Board(call, path.substr(17), query);
        return;
    case Route::Scores: {
        // RouteOf has made sure that the slash is there, so "abc/scores" gives "abc".
        const std::string_view rest = path.substr(17);
        SubmitScore(call, rest.substr(0, rest.find('/')));
        return;
    }
    case Route::Achievements:
        AchievementList(call);
        return;
    case Route::Unlock: {
        const std::string_view rest = path.substr(17);
        Unlock(call, rest.substr(0, rest.find('/')));
        return;
    }
    case Route::Events:
        PostEvents(call);
        return;
    case Route::EventsDelete:
        DeleteEvents(call, path.substr(11));
        return;
    case Route::Metrics:
        MetricsText(call);
        return;
    case Route::AdminLevels:
        AdminLevels(call, false);
        return;
    case Route::AdminLevelsJson:
        AdminLevels(call, true);
        return;
    // Site and Unknown were answered above and Count has no handler. Should one get here after
    // all, the 404 below still answers the Call.
    case Route::Site:
    case Route::Unknown:
    case Route::Count:
        break;
    }
    call->Fail(Failure(wire::ErrorCode::NotFound, "no such route"));
}

// False means that the Call has already been answered and the handler must return at once. True
// means that call->player is set, or, if required is false, that no header was sent. A header that
// is sent must hold up even where none is required: a bad token gets 401, not the anonymous
// answer.
bool Api::Authenticate(const std::shared_ptr<Call>& call, bool required, Lookup lookup) {
    const std::string& header = call->request.authorization;
    if (header.empty()) {
        if (required) {
            call->Fail(Failure(wire::ErrorCode::Unauthorized, "this call needs Authorization: Bearer TOKEN"));
            return false;
        }
        return true;
    }
    const std::optional<std::string_view> token = BearerToken(header);
    // The token's form is checked first, so malformed ones cost neither a hash nor a lookup.
    if (!token || !wire::IsValidToken(*token)) {
        call->Fail(Failure(wire::ErrorCode::Unauthorized, "the token is not one this server made"));
        return false;
    }
    const TokenHash hash = HashToken(*token);
    // Charged before the lookup, so well-formed but unknown tokens are limited as well. The
    // limiter is keyed by the hash and never sees the token itself.
    if (const int64_t wait = _tokenLimiter.Take(hash, SteadySeconds()); wait > 0) {
        call->Fail(Failure(wire::ErrorCode::RateLimited, "too many requests for this player", wait));
        return false;
    }
    const StoreResult<std::optional<PlayerRecord>> found =
        lookup == Lookup::Recent ? _store.RecentPlayerByToken(hash) : _store.FindPlayerByToken(hash);
    // Two different failures: a store that cannot answer gives a 503 to retry, while a store that
    // finds nobody gives a 401 below.
    if (!found.Ok()) {
        call->Fail(StoreUnavailable());
        return false;
    }
    // The lookup was by hash; comparing the stored hash again costs nothing and leaks nothing.
    if (!found.value->has_value()) {
        call->Fail(Failure(wire::ErrorCode::Unauthorized, "unknown or deleted token"));
        return false;
    }
    // The first * takes the store's value and the second the record in the optional inside it;
    // both were checked above.
    call->player = **found.value;
    return true;
}

// Reads a body in two steps, text to JSON and JSON to T. Whenever nullopt is returned, error holds
// the reply to send; on success it is left as it was.
template <typename T>
static std::optional<T> ReadBody(const std::string& text, ErrorReply& error) {
    wire::Error wireError;
    const std::optional<json> body = wire::ParseJsonText(text, wireError);
    if (!body) {
        error = FromWire(wireError);
        return std::nullopt;
    }
    std::optional<T> parsed = wire::Parse<T>(*body, wireError);
    if (!parsed) {
        error = FromWire(wireError);
    }
    return parsed;
}

// An unhealthy store gives a 503 whose body is still the health object, not the usual error
// object, so a monitor can read the same fields in both cases.
void Api::Health(const std::shared_ptr<Call>& call) {
    const bool healthy = _store.Healthy();
    wire::Health health{healthy ? "ok" : "unavailable", std::string(_store.Kind()), _options.version};
    Response response = JsonResponse(healthy ? 200 : 503, wire::ToJson(health));
    if (!healthy) {
        response.headers.emplace_back("Retry-After", "5");
    }
    call->Finish(std::move(response));
}

void Api::CreatePlayer(const std::shared_ptr<Call>& call) {
    // No body, or an empty object.
    const std::string_view body = Trim(call->request.body);
    // Parsing runs with exceptions off, so broken JSON gives a discarded value, which is not an
    // object and is refused. "{}" passes; "[]", "null" and an object with any member do not.
    if (!body.empty()) {
        const json parsed = json::parse(body, nullptr, false);
        if (!parsed.is_object() || !parsed.empty()) {
            call->Fail(Failure(wire::ErrorCode::BadRequest, "POST /v1/players takes no body"));
            return;
        }
    }
    // The store is given only the token's hash, so this reply is the one place where the token is
    // handed out. The hash is taken in the statement before the token is moved into the callback;
    // the other way round it would be the hash of a moved-from string.
    std::string token = NewToken();
    NewPlayer player{NewPlayerId(), NewPlayerName(), HashToken(token), _clock()};
    _store.CreatePlayer(
        std::move(player), [call, token = std::move(token)](StoreResult<PlayerRecord> result) {
            if (!result.Ok()) {
                call->Fail(StoreUnavailable());
                return;
            }
            call->Json(201, wire::ToJson(wire::PlayerCreated{result.value->id, token, result.value->name}));
        });
}

void Api::Me(const std::shared_ptr<Call>& call) {
    if (!Authenticate(call, true)) {
        return;
    }
    const PlayerRecord& player = *call->player;
    call->Json(200, wire::ToJson(wire::PlayerMe{player.id, player.name, wire::FormatTime(player.created)}));
}

// The receipt is made here and stored with the deletion, and the player sees it only after the
// store has reported success.
void Api::DeleteMe(const std::shared_ptr<Call>& call) {
    if (!Authenticate(call, true)) {
        return;
    }
    PlayerDeletion deletion{call->player->key, Deletion{NewReceipt(), _clock()}};
    // Copied first, because the deletion is moved into the store and the callback still has to
    // quote its receipt and time.
    const Deletion receipt = deletion.deletion;
    _store.DeletePlayer(std::move(deletion), [call, receipt](StoreResult<Done> result) {
        if (!result.Ok()) {
            call->Fail(StoreUnavailable());
            return;
        }
        call->Json(200,
                   wire::ToJson(wire::PlayerDeleted{receipt.receipt, wire::FormatTime(receipt.deletedAt)}));
    });
}

// Answers from the rank index alone; the store is asked only to look up a token. The board and the
// query are checked first, so a wrong request is refused before any lookup.
void Api::Board(const std::shared_ptr<Call>& call, std::string_view board, std::string_view query) {
    const wire::BoardSpec* known = wire::FindBoard(board);
    if (known == nullptr) {
        call->Fail(Failure(wire::ErrorCode::NotFound, "no board " + std::string(board)));
        return;
    }
    wire::Error error;
    const std::optional<wire::BoardQuery> parsed = wire::ParseBoardQuery(query, error);
    if (!parsed) {
        call->Fail(FromWire(error));
        return;
    }
    // A token is required only for the rows around the player. One sent without that request is
    // still used, and fills in both "me" and "around".
    if (!Authenticate(call, parsed->aroundMe, Lookup::Recent)) {
        return;
    }
    if (_index.Stale()) {
        call->Fail(StoreUnavailable());
        return;
    }
    const bool week = parsed->span == wire::Span::Week;
    // One reading of the clock serves all the index calls below, so the total, the rows and the
    // player's own row speak of the same week even if it turns meanwhile.
    const Millis now = _clock();
    wire::Board answer;
    answer.board = std::string(known->id);
    answer.span = parsed->span;
    answer.total = _index.Total(known->id, week, now);
    for (const RankRow& row : _index.Rows(known->id, week, 1, parsed->limit, now)) {
        answer.top.push_back(ToWireRow(row));
    }
    if (call->player) {
        const std::optional<RankRow> me = _index.RowOf(known->id, week, call->player->key, now);
        if (me) {
            answer.me = ToWireRow(*me);
        }
        // An unverified best is not ranked, so nobody stands around it.
        if (me && me->rank > 0) {
            // Up to limit rows on either side of the player. Rank 10 with limit 3 gives first 7
            // and count 7, so ranks 7 to 13. Rank 2 is cut off at the top: first 1 and count 5, so
            // ranks 1 to 5.
            const int64_t first = std::max<int64_t>(1, me->rank - parsed->limit);
            const int64_t count = me->rank + parsed->limit - first + 1;
            for (const RankRow& row : _index.Rows(known->id, week, first, count, now)) {
                answer.around.push_back(ToWireRow(row));
            }
        }
    }
    Response response;
    response.contentType = std::string(kJson);
    response.body = wire::BoardText(answer);
    call->Finish(std::move(response));
}

// Checks the board, the token, the body and the range before anything is written. The write then
// goes straight to WriteScore, or by way of the replay check if there is a replay and a checker.
void Api::SubmitScore(const std::shared_ptr<Call>& call, std::string_view board) {
    const wire::BoardSpec* known = wire::FindBoard(board);
    if (known == nullptr) {
        call->Fail(Failure(wire::ErrorCode::NotFound, "no board " + std::string(board)));
        return;
    }
    if (!Authenticate(call, true, Lookup::Recent)) {
        return;
    }
    ErrorReply error;
    std::optional<wire::SubmitScore> submit = ReadBody<wire::SubmitScore>(call->request.body, error);
    if (!submit) {
        call->Fail(error);
        return;
    }
    // Both ends of the range are valid scores.
    if (submit->score < known->minScore || submit->score > known->maxScore) {
        call->Fail(Failure(wire::ErrorCode::Invalid, "score must be from " + std::to_string(known->minScore) +
                                                         " to " + std::to_string(known->maxScore)));
        return;
    }
    // The answer carries ranks; while the index may be wrong the write waits for the client's retry.
    if (_index.Stale()) {
        call->Fail(StoreUnavailable());
        return;
    }
    ScoreWrite write;
    write.player = call->player->key;
    write.board = std::string(known->id);
    write.score = submit->score;
    write.key = std::move(submit->key);
    write.replay = std::move(submit->replay);
    // With no replay, or no checker configured, the score is written at once and verified is not
    // set.
    if (!write.replay || _options.replays == nullptr) {
        WriteScore(call, std::move(write));
        return;
    }
    // The run is played again off the HTTP threads; the write follows its verdict. A replay that does not
    // prove the score is still kept with it, unverified: its player sees the best, nobody else does.
    std::string replay = *write.replay;
    // Read before the write is moved on the next line. The write keeps its own copy of the replay
    // too, as the check consumes the other one.
    const int64_t score = write.score;
    auto pending = std::make_shared<ScoreWrite>(std::move(write));
    const bool queued =
        _options.replays->Check(std::move(replay), score, [this, call, pending](ReplayCheckResult result) {
            // NotAReplay and Unchecked answer the Call and write nothing. The other two verdicts
            // leave the switch and go on to the write, which differs only in verified, and only
            // these two are counted in the metrics.
            switch (result.verdict) {
            case ReplayCheckVerdict::NotAReplay:
                call->Fail(Failure(wire::ErrorCode::BadRequest, "submission.replay: " + result.text));
                return;
            case ReplayCheckVerdict::Unchecked:
                call->Fail(Failure(wire::ErrorCode::Unavailable,
                                   "the replay cannot be checked now; try again shortly", 1));
                return;
            case ReplayCheckVerdict::Verified:
                pending->verified = true;
                break;
            case ReplayCheckVerdict::NotVerified:
                break;
            }
            _metrics.RecordReplayCheck(pending->verified);
            WriteScore(call, std::move(*pending));
        });
    // When the check is not queued, the answer is given here. This depends on Check never running
    // the callback after it returned false, or the Call would be answered twice.
    if (!queued) {
        call->Fail(Failure(wire::ErrorCode::Unavailable,
                           "too many replays are waiting to be checked; try again shortly", 2));
    }
}

// The last step of both paths through SubmitScore. The time is taken here, after any replay check,
// so a score counts from when it is written and not from when it was sent.
void Api::WriteScore(const std::shared_ptr<Call>& call, ScoreWrite write) {
    write.now = _clock();
    // Ranks as they stand once this write is in the index, before anything after it.
    write.rank = [index = &_index, board = write.board, player = write.player,
                  now = write.now](const ScoreOutcome&) {
        // The flag chooses the span: false for all time, true for the week that holds now.
        const Standing all = index->StandingOf(board, false, player, now);
        const Standing week = index->StandingOf(board, true, player, now);
        return SubmitRanks{all.rank, all.of, week.rank, week.of};
    };
    _store.SubmitScore(std::move(write), [call](StoreResult<ScoreOutcome> result) {
        if (!result.Ok()) {
            call->Fail(StoreUnavailable());
            return;
        }
        const ScoreOutcome& outcome = *result.value;
        // The player can be deleted between Authenticate and the write, so the write's own finding
        // decides, with the same 401 as for an unknown token.
        if (outcome.playerGone) {
            call->Fail(Failure(wire::ErrorCode::Unauthorized, "unknown or deleted token"));
            return;
        }
        const SubmitRanks& r = outcome.ranks;
        call->Json(200, wire::ToJson(wire::SubmitScoreResult{
                            outcome.best, outcome.improved, {r.allRank, r.allOf}, {r.weekRank, r.weekOf}}));
    });
}

// Open to callers without a token, who get the list and the percentages but no unlock state. With
// a token the player's unlocks are read from the store first.
void Api::AchievementList(const std::shared_ptr<Call>& call) {
    if (!Authenticate(call, false)) {
        return;
    }
    std::vector<UnlockRecord> unlocks;
    if (call->player) {
        StoreResult<std::vector<UnlockRecord>> found = _store.Unlocks(call->player->key);
        if (!found.Ok()) {
            call->Fail(StoreUnavailable());
            return;
        }
        unlocks = std::move(*found.value);
    }
    const int64_t players = _index.Players();
    wire::AchievementList list;
    for (const wire::AchievementSpec& known : wire::Achievements()) {
        wire::AchievementState state;
        state.id = std::string(known.id);
        state.name = std::string(known.name);
        state.description = std::string(known.description);
        // Holders and players come from the index and are rounded to one decimal: 1 holder among 3
        // players gives round(333.3) / 10 = 33.3. With no players yet the share is 0, which avoids
        // dividing by zero.
        const int64_t holders = _index.Holders(known.id);
        state.playersPercent =
            players > 0
                ? std::round(1000.0 * static_cast<double>(holders) / static_cast<double>(players)) / 10.0
                : 0.0;
        if (call->player) {
            // Set to false only for a known player, so that "not unlocked" stays distinct from
            // "nobody asked"; the loop then turns it true if a record matches.
            state.unlocked = false;
            for (const UnlockRecord& unlock : unlocks) {
                if (unlock.achievement == known.id) {
                    state.unlocked = true;
                    state.unlockedAt = wire::FormatTime(unlock.unlockedAt);
                }
            }
        }
        list.achievements.push_back(std::move(state));
    }
    call->Json(200, wire::ToJson(list));
}

void Api::Unlock(const std::shared_ptr<Call>& call, std::string_view achievement) {
    const wire::AchievementSpec* known = wire::FindAchievement(achievement);
    if (known == nullptr) {
        call->Fail(Failure(wire::ErrorCode::NotFound, "no achievement " + std::string(achievement)));
        return;
    }
    if (!Authenticate(call, true, Lookup::Recent)) {
        return;
    }
    ErrorReply error;
    std::optional<wire::UnlockAchievement> unlock =
        ReadBody<wire::UnlockAchievement>(call->request.body, error);
    if (!unlock) {
        call->Fail(error);
        return;
    }
    // Takes the id from the achievement table, not from the path, whose view would not outlast the
    // Call.
    UnlockWrite write{call->player->key, std::string(known->id), std::move(unlock->key), _clock()};
    _store.UnlockAchievement(std::move(write), [call](StoreResult<UnlockOutcome> result) {
        if (!result.Ok()) {
            call->Fail(StoreUnavailable());
            return;
        }
        if (result.value->playerGone) {
            call->Fail(Failure(wire::ErrorCode::Unauthorized, "unknown or deleted token"));
            return;
        }
        // Both values are the store's outcome. The time shown is the one the store reports, which
        // need not be the one read for this request.
        call->Json(200, wire::ToJson(wire::UnlockResult{result.value->newly,
                                                        wire::FormatTime(result.value->unlockedAt)}));
    });
}

// Needs no player token: events are filed under the analytics id in the body, and no player is
// attached to the write. Of the rate limits, only the one by address applies.
void Api::PostEvents(const std::shared_ptr<Call>& call) {
    ErrorReply error;
    std::optional<wire::PostEvents> events = ReadBody<wire::PostEvents>(call->request.body, error);
    if (!events) {
        call->Fail(error);
        return;
    }
    EventsWrite write;
    write.analyticsId = std::move(events->analyticsId);
    write.received = _clock();
    // The fields are stored as JSON text, so the store needs no knowledge of what each event
    // carries. The names are moved out, which leaves events->events spent after the loop.
    for (wire::Event& event : events->events) {
        write.events.push_back(StoredEvent{std::move(event.name), event.atMillis, event.fields.dump()});
    }
    _store.AddEvents(std::move(write), [call](StoreResult<int64_t> result) {
        if (!result.Ok()) {
            call->Fail(StoreUnavailable());
            return;
        }
        call->Json(202, wire::ToJson(wire::EventsAccepted{*result.value}));
    });
}

// Asks for the analytics id alone, as PostEvents does. The reply gives the number of events the
// store reports as deleted, beside the receipt.
void Api::DeleteEvents(const std::shared_ptr<Call>& call, std::string_view analyticsId) {
    if (!wire::IsValidAnalyticsId(analyticsId)) {
        call->Fail(
            Failure(wire::ErrorCode::BadRequest, "an analytics id is a_ and 22 to 128 url-safe characters"));
        return;
    }
    EventsDeletion deletion{std::string(analyticsId), Deletion{NewReceipt(), _clock()}};
    // Kept for the callback, as in DeleteMe, since the deletion is moved away on the next line.
    const Deletion receipt = deletion.deletion;
    _store.DeleteEvents(std::move(deletion), [call, receipt](StoreResult<int64_t> result) {
        if (!result.Ok()) {
            call->Fail(StoreUnavailable());
            return;
        }
        call->Json(200, wire::ToJson(wire::EventsDeleted{receipt.receipt, *result.value,
                                                         wire::FormatTime(receipt.deletedAt)}));
    });
}

void Api::MetricsText(const std::shared_ptr<Call>& call) {
    Response response;
    // The content type of Prometheus's text format, by which a scraper knows how to read the body.
    response.contentType = "text/plain; version=0.0.4; charset=utf-8";
    response.body = _metrics.Render(_index.Size(), _index.Players());
    call->Finish(std::move(response));
}

// Compares the bearer token with the configured admin token instead of looking up a player, so
// Authenticate plays no part. Dispatch has already turned the request away if no admin token is
// set, so the dereference holds.
void Api::AdminLevels(const std::shared_ptr<Call>& call, bool asJson) {
    const std::optional<std::string_view> token = BearerToken(call->request.authorization);
    if (!token || !SecretsEqual(*token, *_options.adminToken)) {
        call->Fail(Failure(wire::ErrorCode::Unauthorized,
                           "the admin routes need Authorization: Bearer ADMIN_TOKEN"));
        return;
    }
    FunnelBuilder funnel;
    // The events are fed to the builder one at a time, not gathered in a list first. The function
    // refers to the local funnel, so the whole read must be over when ForEachEvent returns; Finish
    // is called only after that.
    const StoreResult<Done> read =
        _store.ForEachEvent({"levelStart", "levelEnd"}, [&](const StoredEvent& event) { funnel.Add(event); });
    // A read that failed part way would give counts that are too low, so what was gathered is
    // dropped and the caller gets a 503.
    if (!read.Ok()) {
        call->Fail(StoreUnavailable());
        return;
    }
    const std::vector<LevelCounts> levels = funnel.Finish();
    Response response;
    if (asJson) {
        response.contentType = std::string(kJson);
        response.body = FunnelJson(levels);
    } else {
        response.contentType = "text/html; charset=utf-8";
        response.body = FunnelHtml(levels);
        // The page may use inline styles and nothing else: the browser runs no script in it and
        // loads no image, font or other resource.
        response.headers.emplace_back("Content-Security-Policy",
                                      "default-src 'none'; style-src 'unsafe-inline'");
    }
    // Keeps browsers and proxies from storing an answer that was given only for the admin token.
    response.headers.emplace_back("Cache-Control", "no-store");
    call->Finish(std::move(response));
}

} // namespace bl::server
