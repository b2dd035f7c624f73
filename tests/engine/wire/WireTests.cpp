/*
 * Checks the wire layer in both directions: bodies that must read and write back unchanged, and
 * inputs that must be refused with a given error code. Golden files go through Golden and then
 * RoundTrip, where Parse builds the typed value and ToJson turns it back for comparison. Refusals
 * go through ExpectRefused, which takes a table of texts for one body type through ParseJsonText
 * and then Parse. The remaining tests call the time, week, board query and error code functions
 * directly with literal values. The tests share no state, so their order doesn't matter.
 */
#include "engine/services/wire/Wire.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>

namespace bl::wire {
namespace {

using nlohmann::json;

// The golden bodies are shared with the server's and the client's tests: one file per body type.
std::filesystem::path GoldenDir() {
    return BL_WIRE_GOLDEN_DIR;
}

json Golden(const std::string& name) {
    std::ifstream in(GoldenDir() / name);
    std::stringstream text;
    text << in.rdbuf();
    // A file that can't be opened leaves the text empty, and parsing empty text throws, so a
    // missing golden file fails the test instead of passing as an empty body.
    return json::parse(text.str());
}

template <typename T>
json RoundTrip(const json& body) {
    Error error;
    const std::optional<T> parsed = Parse<T>(body, error);
    EXPECT_TRUE(parsed.has_value()) << error.message;
    // After a failed parse the null value differs from the golden body, so the caller's comparison
    // fails too and names the file.
    return parsed ? ToJson(*parsed) : json();
}

TEST(Wire, EveryGoldenBodyReadsAndWritesBackUnchanged) {
    const std::vector<std::pair<std::string, std::function<json(const json&)>>> cases = {
        {"error.json", RoundTrip<ErrorBody>},
        {"player-created.json", RoundTrip<PlayerCreated>},
        {"player-me.json", RoundTrip<PlayerMe>},
        {"player-deleted.json", RoundTrip<PlayerDeleted>},
        {"submit-score.json", RoundTrip<SubmitScore>},
        {"submit-score-result.json", RoundTrip<SubmitScoreResult>},
        {"board.json", RoundTrip<Board>},
        {"board-anonymous.json", RoundTrip<Board>},
        {"unlock.json", RoundTrip<UnlockAchievement>},
        {"unlock-result.json", RoundTrip<UnlockResult>},
        {"achievements.json", RoundTrip<AchievementList>},
        {"events.json", RoundTrip<PostEvents>},
        {"events-accepted.json", RoundTrip<EventsAccepted>},
        {"events-deleted.json", RoundTrip<EventsDeleted>},
        {"health.json", RoundTrip<Health>},
    };
    for (const auto& [file, roundTrip] : cases) {
        const json body = Golden(file);
        // Both sides are JSON values, so the file's whitespace and key order don't count, but a
        // field dropped or added on the way does.
        EXPECT_EQ(roundTrip(body), body) << file;
    }
}

// Holds borrowed pointers only: the strings behind them must live until ExpectRefused returns.
struct BadBody {
    const char* what;
    const char* text;
    ErrorCode code;
};

template <typename T>
void ExpectRefused(const std::vector<BadBody>& cases) {
    for (const BadBody& c : cases) {
        Error error;
        const std::optional<json> body = ParseJsonText(c.text, error);
        // A text may be refused at either stage. When it isn't JSON, the short circuit keeps Parse
        // from dereferencing an empty optional; otherwise Parse must refuse it, and both stages
        // report through the same error.
        const bool refused = !body || !Parse<T>(*body, error).has_value();
        EXPECT_TRUE(refused) << c.what;
        EXPECT_EQ(error.code, c.code) << c.what << ": " << error.message;
        EXPECT_FALSE(error.message.empty()) << c.what;
    }
}

TEST(Wire, SubmissionsRefuseWhatTheContractDoesNotAllow) {
    // Apart from the broken JSON and the array, each case departs from a valid submission in one
    // way, so the refusal can be put down to that rule. The large score is 2^64 − 1, which fits an
    // unsigned 64-bit integer but not a signed one.
    ExpectRefused<SubmitScore>({
        {"not JSON", R"({"score": 3, "key": )", ErrorCode::BadRequest},
        {"an array", R"([3, "k"])", ErrorCode::BadRequest},
        {"score as text", R"({"score": "3", "key": "k"})", ErrorCode::BadRequest},
        {"fractional score", R"({"score": 3.5, "key": "k"})", ErrorCode::BadRequest},
        {"score beyond 64 bits", R"({"score": 18446744073709551615, "key": "k"})", ErrorCode::BadRequest},
        {"missing key", R"({"score": 3})", ErrorCode::BadRequest},
        {"empty key", R"({"score": 3, "key": ""})", ErrorCode::BadRequest},
        {"key of 65",
         R"({"score": 3, "key": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"})",
         ErrorCode::BadRequest},
        {"key with a slash", R"({"score": 3, "key": "a/b"})", ErrorCode::BadRequest},
        {"unknown field", R"({"score": 3, "key": "k", "player": "p_1"})", ErrorCode::BadRequest},
        {"replay not url-safe", R"({"score": 3, "key": "k", "replay": "a b"})", ErrorCode::BadRequest},
    });
    ExpectRefused<UnlockAchievement>({
        {"key as number", R"({"key": 7})", ErrorCode::BadRequest},
        {"extra field", R"({"key": "k", "id": "Tipsy"})", ErrorCode::BadRequest},
    });
}

TEST(Wire, EventBatchesAreBoundedAndStrict) {
    const std::string id = R"("analytics_id": "a_Qm9ZcGxlbnR5T2ZCaXRzSGVyZQ")";
    const std::string one = R"({"name": "levelStart", "at": "2026-12-26T06:13:33Z", "fields": {"level": 3}})";
    std::string hundredAndOne = "{" + id + R"(, "events": [)";
    // Runs 101 times, with a comma before each event except the first. The events are copies of
    // one well-formed event, so their number is what is wrong with the batch.
    for (int i = 0; i < 101; ++i) {
        hundredAndOne += (i ? "," : "") + one;
    }
    hundredAndOne += "]}";

    std::string big =
        "{" + id + R"(, "events": [{"name": "levelStart", "at": "2026-12-26T06:13:33Z", "fields": {)";
    // Ten values of 250 characters make 2,500 characters before names and quotes, so a single
    // event is too large although the batch holds only one.
    for (int i = 0; i < 10; ++i) {
        big +=
            std::string(i ? "," : "") + "\"f" + std::to_string(i) + "\": \"" + std::string(250, 'x') + "\"";
    }
    big += "}}]}";
    // Limits on count and size are reported as Invalid, while a wrong name, time, shape or id is
    // BadRequest. The temporary strings behind the c_str() calls live until the end of this whole
    // statement, so they outlast the call that reads them.
    ExpectRefused<PostEvents>({
        {"no events", ("{" + id + R"(, "events": []})").c_str(), ErrorCode::Invalid},
        {"101 events", hundredAndOne.c_str(), ErrorCode::Invalid},
        {"an event of 2.5 KiB", big.c_str(), ErrorCode::Invalid},
        {"unknown event name",
         ("{" + id + R"(, "events": [{"name": "purchase", "at": "2026-12-26T06:13:33Z", "fields": {}}]})")
             .c_str(),
         ErrorCode::BadRequest},
        {"bad time",
         ("{" + id + R"(, "events": [{"name": "levelStart", "at": "yesterday", "fields": {}}]})").c_str(),
         ErrorCode::BadRequest},
        {"nested field",
         ("{" + id +
          R"(, "events": [{"name": "levelStart", "at": "2026-12-26T06:13:33Z", "fields": {"a": {"b": 1}}}]})")
             .c_str(),
         ErrorCode::BadRequest},
        {"short analytics id",
         R"({"analytics_id": "a_short", "events": [{"name": "levelStart", "at": "2026-12-26T06:13:33Z", "fields": {}}]})",
         ErrorCode::BadRequest},
        {"id without a_",
         R"({"analytics_id": "Qm9ZcGxlbnR5T2ZCaXRzSGVyZQxx", "events": [{"name": "levelStart", "at": "2026-12-26T06:13:33Z", "fields": {}}]})",
         ErrorCode::BadRequest},
    });
}

TEST(Wire, TimesReadAsRfc3339AndWriteInUtcWithMilliseconds) {
    struct Case {
        const char* text;
        // No value means that the text must be refused; it is distinct from 0, which is the epoch
        // itself.
        std::optional<int64_t> millis;
    };
    // The fraction .12 means 120 ms, and 07:13:33.120 at +01:00 is the same instant as
    // 06:13:33.120 UTC, so both give one number. February 29 is accepted in 2024 and refused in
    // 2023, which is no leap year, and a time one second before the epoch is refused rather than
    // read as negative.
    const Case cases[] = {
        {"1970-01-01T00:00:00Z", 0},
        {"2026-12-26T06:13:33.12Z", 1'798'265'613'120},
        {"2026-12-26T07:13:33.120+01:00", 1'798'265'613'120},
        {"2024-02-29T00:00:00.000Z", 1'709'164'800'000},
        {"2023-02-29T00:00:00Z", std::nullopt},
        {"2026-12-26 06:13:33Z", std::nullopt},
        {"2026-12-26T06:13:33", std::nullopt},
        {"1969-12-31T23:59:59Z", std::nullopt},
        {"2026-13-01T00:00:00Z", std::nullopt},
        {"2026-12-26T06:13:33.Z", std::nullopt},
        {"2026-12-26T06:13:33Zjunk", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseTime(c.text), c.millis) << c.text;
    }
    EXPECT_EQ(FormatTime(1'798'265'613'120), "2026-12-26T06:13:33.120Z");
    // One millisecond past the second must be written as .001; losing the leading zeros would
    // change the value read back.
    EXPECT_EQ(ParseTime(FormatTime(1'709'164'800'001)), 1'709'164'800'001);
}

TEST(Wire, TheWeekStartsOnMondayAtMidnightUtc) {
    // Saturday 2026-12-26 06:13 belongs to the week of Monday 2026-12-21.
    EXPECT_EQ(WeekStart(*ParseTime("2026-12-26T06:13:33Z")), *ParseTime("2026-12-21T00:00:00Z"));
    // Monday midnight belongs to the week it starts, so it maps to itself.
    EXPECT_EQ(WeekStart(*ParseTime("2026-12-21T00:00:00Z")), *ParseTime("2026-12-21T00:00:00Z"));
    // One millisecond earlier is still Sunday, which falls in the week begun on December 14.
    EXPECT_EQ(WeekStart(*ParseTime("2026-12-20T23:59:59.999Z")), *ParseTime("2026-12-14T00:00:00Z"));
}

TEST(Wire, BoardQueriesTakeOnlyTheContractsParameters) {
    Error error;
    const std::optional<BoardQuery> q = ParseBoardQuery("span=week&limit=50&around=me", error);
    ASSERT_TRUE(q);
    EXPECT_EQ(q->span, Span::Week);
    EXPECT_EQ(q->limit, 50);
    EXPECT_TRUE(q->aroundMe);
    // An empty query is valid and takes the defaults, unlike an empty value such as "limit="
    // below.
    const std::optional<BoardQuery> none = ParseBoardQuery("", error);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->limit, kDefaultBoardLimit);
    EXPECT_FALSE(none->aroundMe);
    // An escaped equals sign doesn't separate a name from its value, so this is refused rather
    // than read as span=all.
    EXPECT_EQ(ParseBoardQuery("span%3Dall", error).has_value(), false);
    // With 50 accepted above, 51 is the first limit past the top, and 0 is below the bottom. A
    // number must use up its whole value, a repeated parameter is refused even when each copy is
    // valid alone, and %zz is no hex escape.
    for (const char* bad : {"limit=0", "limit=51", "limit=1x", "limit=", "span=month", "around=you",
                            "sort=asc", "limit=5&limit=6", "span=%zz"}) {
        EXPECT_FALSE(ParseBoardQuery(bad, error).has_value()) << bad;
        EXPECT_EQ(error.code, ErrorCode::BadRequest) << bad;
    }
}

TEST(Wire, ErrorCodesMapToTheirStatuses) {
    const std::pair<ErrorCode, int> table[] = {
        {ErrorCode::BadRequest, 400},       {ErrorCode::Unauthorized, 401}, {ErrorCode::NotFound, 404},
        {ErrorCode::MethodNotAllowed, 405}, {ErrorCode::TooLarge, 413},     {ErrorCode::Invalid, 422},
        {ErrorCode::RateLimited, 429},      {ErrorCode::Unavailable, 503},
    };
    for (const auto& [code, status] : table) {
        EXPECT_EQ(HttpStatus(code), status);
        // The name must lead back to the same code, so no two codes in the table can share a name.
        EXPECT_EQ(CodeFromName(CodeName(code)), code);
    }
}

} // namespace
} // namespace bl::wire
