#pragma once
// The online services' HTTP contract (v1) as types. Every request and answer body of the API is read and
// checked here in one step and written back from here, by the game's client and by bottleline-server
// alike, so that both sides validate the same way and nothing downstream checks again.
//
//     bl::wire::Error error;
//     std::optional<bl::wire::SubmitScore> submit = bl::wire::Parse<bl::wire::SubmitScore>(body, error);
//     if (!submit) return Answer(error);                  // error.code says 400 or 422
//     nlohmann::json out = bl::wire::ToJson(result);      // the same fields the client's Parse reads
//
// Parse refuses what the contract does not allow: unknown or missing fields, wrong types, strings that
// break their format. Bounds that depend on configuration (a board's score range) are the server's.
// Pure functions: no I/O, no clocks, callable from any thread; nothing throws.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bl::wire {

// Limits of the contract.
inline constexpr std::size_t kMaxBodyBytes = 8 * 1024;        // any body but events
inline constexpr std::size_t kMaxEventsBodyBytes = 64 * 1024; // POST /v1/events
inline constexpr std::size_t kMaxEventsPerBatch = 100;
inline constexpr std::size_t kMaxEventBytes = 2 * 1024; // one event as JSON text, under this
inline constexpr std::size_t kMaxEventFields = 32;
inline constexpr std::size_t kMaxFieldStringBytes = 256;
inline constexpr std::size_t kMaxKeyChars = 64;
/// A secret or an analytics id carries at least 128 random bits: 22 url-safe base64 characters.
inline constexpr std::size_t kMinSecretChars = 22;
inline constexpr std::size_t kMaxSecretChars = 128;
/// Replays are carried as url-safe text within a score's body, which leaves room beside them for the
/// score and the longest key.
inline constexpr std::size_t kMaxReplayChars = kMaxBodyBytes - 256;
inline constexpr int kDefaultBoardLimit = 10;
inline constexpr int kMaxBoardLimit = 50;

// Errors

enum class ErrorCode {
    BadRequest,
    Unauthorized,
    NotFound,
    MethodNotAllowed,
    TooLarge,
    Invalid,
    RateLimited,
    Unavailable
};

struct Error {
    ErrorCode code = ErrorCode::BadRequest;
    std::string message;
};

/// The HTTP status of each code: 400, 401, 404, 405, 413, 422, 429, 503.
int HttpStatus(ErrorCode code);
/// "bad_request", "unauthorized", ... as the contract spells them.
std::string_view CodeName(ErrorCode code);
std::optional<ErrorCode> CodeFromName(std::string_view name);

// The game's catalogue, as the server configures it and the client shows it.

inline constexpr std::string_view kHighscoreBoard = "Highscore";

struct BoardSpec {
    std::string_view id;
    int64_t minScore;
    int64_t maxScore;
};

struct AchievementSpec {
    std::string_view id;
    std::string_view name;
    std::string_view description;
};

/// The boards and achievements in catalogue order.
std::span<const BoardSpec> Boards();
std::span<const AchievementSpec> Achievements();
/// nullptr for an id the catalogue does not have.
const BoardSpec* FindBoard(std::string_view id);
const AchievementSpec* FindAchievement(std::string_view id);
/// The analytics event names the game sends: sessionStart, levelStart, levelEnd.
std::span<const std::string_view> EventNames();
bool KnownEventName(std::string_view name);

// Formats

/// 1 to `maxChars` characters of A-Z a-z 0-9 '-' '_'.
bool IsUrlSafe(std::string_view text, std::size_t minChars, std::size_t maxChars);
/// A submission's idempotency key: 1 to 64 url-safe characters.
bool IsValidKey(std::string_view key);
/// A bearer token as the server makes them: 22 to 128 url-safe characters.
bool IsValidToken(std::string_view token);
/// "a_" followed by 22 to 128 url-safe characters.
bool IsValidAnalyticsId(std::string_view id);

/// RFC 3339 UTC with milliseconds: "2026-12-26T06:13:33.120Z". `unixMillis` from year 1970 to 9999.
std::string FormatTime(int64_t unixMillis);
/// Milliseconds since the Unix epoch of an RFC 3339 time ("Z" or a numeric offset, optional fraction);
/// nullopt for anything else, or a date outside 1970..9999.
std::optional<int64_t> ParseTime(std::string_view text);
/// The start of the week that holds `unixMillis`: Monday 00:00 UTC, in milliseconds.
int64_t WeekStart(int64_t unixMillis);

// Bodies

/// The body text as JSON; a text that is not JSON is a bad_request.
std::optional<nlohmann::json> ParseJsonText(std::string_view text, Error& error);

struct ErrorBody {
    Error error;
};

/// POST /v1/players → 201.
struct PlayerCreated {
    std::string player;
    std::string token;
    std::string name;
};

/// GET /v1/players/me → 200.
struct PlayerMe {
    std::string player;
    std::string name;
    std::string created;
};

/// DELETE /v1/players/me → 200.
struct PlayerDeleted {
    std::string receipt;
    std::string deletedAt;
};

/// POST /v1/leaderboards/{board}/scores.
struct SubmitScore {
    int64_t score = 0;
    std::string key;
    std::optional<std::string> replay;
};

struct Rank {
    int64_t rank = 0;
    int64_t of = 0;
};

/// Its answer, 200.
struct SubmitScoreResult {
    int64_t best = 0;
    bool improved = false;
    Rank all;
    Rank week;
};

enum class Span { All, Week };
std::string_view SpanName(Span span);

/// The query of GET /v1/leaderboards/{board}: span=all|week, limit=1..50 (10), around=me.
struct BoardQuery {
    Span span = Span::All;
    int limit = kDefaultBoardLimit;
    bool aroundMe = false;
};
/// Reads the query string (without '?'); percent-encoding is decoded. Unknown parameters, repeated
/// ones and bad values are a bad_request.
std::optional<BoardQuery> ParseBoardQuery(std::string_view query, Error& error);

struct BoardRow {
    int64_t rank = 0;
    std::string name;
    int64_t score = 0;
    std::string reachedAt;
    bool verified = false;
};

/// GET /v1/leaderboards/{board} → 200.
struct Board {
    std::string board;
    Span span = Span::All;
    int64_t total = 0;
    std::vector<BoardRow> top;
    std::vector<BoardRow> around;
    std::optional<BoardRow> me;
};

/// POST /v1/achievements/{id}/unlock.
struct UnlockAchievement {
    std::string key;
};

/// Its answer, 200.
struct UnlockResult {
    bool newly = false;
    std::string unlockedAt;
};

struct AchievementState {
    std::string id;
    std::string name;
    std::string description;
    double playersPercent = 0.0;
    std::optional<bool> unlocked;
    std::optional<std::string> unlockedAt;
};

/// GET /v1/achievements → 200, a JSON array.
struct AchievementList {
    std::vector<AchievementState> achievements;
};

struct Event {
    std::string name;
    std::string at;
    int64_t atMillis = 0; // read from `at`; not a field of its own
    nlohmann::json fields = nlohmann::json::object();
};

/// POST /v1/events. More than 100 events, or one of 2 KiB or more, is invalid (422).
struct PostEvents {
    std::string analyticsId;
    std::vector<Event> events;
};

/// Its answer, 202.
struct EventsAccepted {
    int64_t accepted = 0;
};

/// DELETE /v1/events/{analytics_id} → 200.
struct EventsDeleted {
    std::string receipt;
    int64_t deleted = 0;
    std::string deletedAt;
};

/// GET /v1/health → 200 (503 when the store is unreachable, with the same body).
struct Health {
    std::string status;
    std::string store;
    std::string version;
};

/// Reads one body; on failure fills `error` (bad_request, or invalid where the contract says 422) and
/// returns nullopt. Defined for every body type above.
template <typename T>
std::optional<T> Parse(const nlohmann::json& body, Error& error);

nlohmann::json ToJson(const ErrorBody& body);
nlohmann::json ToJson(const PlayerCreated& body);
nlohmann::json ToJson(const PlayerMe& body);
nlohmann::json ToJson(const PlayerDeleted& body);
nlohmann::json ToJson(const SubmitScore& body);
nlohmann::json ToJson(const SubmitScoreResult& body);
nlohmann::json ToJson(const BoardRow& row);
nlohmann::json ToJson(const Board& body);
nlohmann::json ToJson(const UnlockAchievement& body);
nlohmann::json ToJson(const UnlockResult& body);
nlohmann::json ToJson(const AchievementState& state);
nlohmann::json ToJson(const AchievementList& body);
nlohmann::json ToJson(const Event& event);
nlohmann::json ToJson(const PostEvents& body);
nlohmann::json ToJson(const EventsAccepted& body);
nlohmann::json ToJson(const EventsDeleted& body);
nlohmann::json ToJson(const Health& body);

/// The error body of `error`, as text.
std::string ErrorText(const Error& error);

/// The same text as ToJson(board).dump(), written straight to a string: the leaderboard read is the
/// busiest answer of the API, and building its JSON tree first costs several times more.
std::string BoardText(const Board& board);

} // namespace bl::wire
