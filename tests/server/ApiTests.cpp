// The services contract, route by route, through the handlers without sockets: a table of requests and
// the statuses and bodies they get, then the flows a table cannot show (ranks among players, repeated
// keys, deletion, rate limits, the funnel, CORS, a store that cannot write).

#include "ApiFixture.h"
#include "engine/services/wire/Wire.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace bl::server::test {
namespace {

using nlohmann::json;

// Checks what clients see of the HTTP API: statuses, headers, JSON bodies and the state that later
// calls reveal. Each test runs on its own ApiFixture, so it creates the players and scores it
// needs and relies on no other test. A kCases row goes through ContractTable, which turns its Auth
// value into an Authorization header, sends one request and picks the body check by the expected
// status. The ApiFlow tests chain calls instead, moving the fixture's clock, filling the fake
// replay queue, stopping the store or calling Build again, because new options reach the Api only
// through its constructor.
enum class Auth { None, Player, Forged, Malformed, OtherScheme };

// Every 2xx body must read back through the wire layer as the client reads it.
using BodyCheck = bool (*)(const json&);
// Each instantiation has the signature of BodyCheck, so a table row can name it as a plain
// function pointer. The parse error is dropped, and ContractTable prints the response body on
// failure instead. A body that is not JSON arrives here as a discarded value, since the fixture's
// Json parses without exceptions.
template <typename T>
bool Reads(const json& body) {
    wire::Error error;
    return wire::Parse<T>(body, error).has_value();
}
bool ReadsAchievements(const json& body) {
    return Reads<wire::AchievementList>(body);
}

// One row of the contract. `code` is compared only when `status` is 400 or more, and `check` is
// called only below that, so a success row leaves `code` empty and must name a check. `name` also
// becomes the test's name, so two rows must still differ once their punctuation and spaces have
// turned into underscores.
struct Case {
    const char* name;
    const char* method;
    std::string target;
    std::string body;
    Auth auth;
    int status;
    const char* code; // the error code, or the 2xx body's check below
    BodyCheck check = nullptr;
};

// Builds a body of `count` levelStart events. `fieldBytes` is rounded up to whole strings of 200
// characters: 2100 gives 11 strings, 2200 characters, which puts a single event over 2 KiB. 1700
// gives 9 strings, 1800 characters, so 40 such events hold 72,000 characters and pass the 64 KiB
// body limit while each one stays under 2 KiB. With the default 0 the loop adds nothing.
std::string Events(int count, std::size_t fieldBytes = 0) {
    json events = json::array();
    for (int i = 0; i < count; ++i) {
        json fields = {{"level", 1}};
        // Field strings are short; a big event is made of many of them.
        for (std::size_t f = 0; f * 200 < fieldBytes; ++f) {
            fields["note" + std::to_string(f)] = std::string(200, 'x');
        }
        events.push_back({{"name", "levelStart"}, {"at", "2026-12-24T10:00:00.000Z"}, {"fields", fields}});
    }
    return json{{"analytics_id", "a_0123456789abcdefghijklmn"}, {"events", events}}.dump();
}

// Must stay above kCases: both are initialised at run time, in the order they stand in the file,
// and the table copies this string.
const std::string kScores = "/v1/leaderboards/Highscore/scores";

// Rows cannot affect each other, as each runs against its own store holding one player with a
// proven score of 3. Many come in pairs around a limit: 100 events are accepted and 101 are not,
// and a score of 0 is accepted while -1 is not. The status also tells kinds of error apart: a
// score of "4" or 4.5 has the wrong type and gets 400, while 16 is a proper integer outside the
// board and gets 422.
const std::vector<Case> kCases = {
    // Operations
    {"health", "GET", "/v1/health", "", Auth::None, 200, "", Reads<wire::Health>},
    {"health takes no query", "GET", "/v1/health?x=1", "", Auth::None, 400, "bad_request"},
    {"health is GET only", "POST", "/v1/health", "", Auth::None, 405, "method_not_allowed"},
    {"unknown route", "GET", "/v1/nothing", "", Auth::None, 404, "not_found"},
    {"unknown deeper route", "GET", "/v1/leaderboards/Highscore/scores/extra", "", Auth::None, 404,
     "not_found"},
    {"no site without --site", "GET", "/index.html", "", Auth::None, 404, "not_found"},
    {"admin off without its token file", "GET", "/admin/levels.json", "", Auth::None, 404, "not_found"},
    // Players
    {"create a player", "POST", "/v1/players", "", Auth::None, 201, "", Reads<wire::PlayerCreated>},
    {"create with an empty object", "POST", "/v1/players", "{}", Auth::None, 201, "",
     Reads<wire::PlayerCreated>},
    {"create with a body", "POST", "/v1/players", R"({"name":"me"})", Auth::None, 400, "bad_request"},
    {"create with text", "POST", "/v1/players", "hello", Auth::None, 400, "bad_request"},
    {"players is POST only", "GET", "/v1/players", "", Auth::None, 405, "method_not_allowed"},
    {"me", "GET", "/v1/players/me", "", Auth::Player, 200, "", Reads<wire::PlayerMe>},
    {"me without a token", "GET", "/v1/players/me", "", Auth::None, 401, "unauthorized"},
    {"me with a forged token", "GET", "/v1/players/me", "", Auth::Forged, 401, "unauthorized"},
    {"me with a malformed token", "GET", "/v1/players/me", "", Auth::Malformed, 401, "unauthorized"},
    {"me with another scheme", "GET", "/v1/players/me", "", Auth::OtherScheme, 401, "unauthorized"},
    {"me is not PUT", "PUT", "/v1/players/me", "", Auth::Player, 405, "method_not_allowed"},
    {"delete me without a token", "DELETE", "/v1/players/me", "", Auth::None, 401, "unauthorized"},
    // Scores
    {"submit", "POST", kScores, R"({"score":4,"key":"k-1"})", Auth::Player, 200, "",
     Reads<wire::SubmitScoreResult>},
    {"submit the lowest", "POST", kScores, R"({"score":0,"key":"k-2"})", Auth::Player, 200, "",
     Reads<wire::SubmitScoreResult>},
    {"submit without a token", "POST", kScores, R"({"score":4,"key":"k"})", Auth::None, 401, "unauthorized"},
    {"submit with a forged token", "POST", kScores, R"({"score":4,"key":"k"})", Auth::Forged, 401,
     "unauthorized"},
    {"submit malformed JSON", "POST", kScores, R"({"score":4,"key":)", Auth::Player, 400, "bad_request"},
    {"submit no body", "POST", kScores, "", Auth::Player, 400, "bad_request"},
    {"submit a string score", "POST", kScores, R"({"score":"4","key":"k"})", Auth::Player, 400,
     "bad_request"},
    {"submit a fractional score", "POST", kScores, R"({"score":4.5,"key":"k"})", Auth::Player, 400,
     "bad_request"},
    {"submit without a key", "POST", kScores, R"({"score":4})", Auth::Player, 400, "bad_request"},
    {"submit an unknown field", "POST", kScores, R"({"score":4,"key":"k","cheat":true})", Auth::Player, 400,
     "bad_request"},
    {"submit a key with a space", "POST", kScores, R"({"score":4,"key":"a b"})", Auth::Player, 400,
     "bad_request"},
    {"submit a key of 65", "POST", kScores, R"({"score":4,"key":")" + std::string(65, 'k') + R"("})",
     Auth::Player, 400, "bad_request"},
    {"submit an array", "POST", kScores, "[4]", Auth::Player, 400, "bad_request"},
    {"submit above the board", "POST", kScores, R"({"score":16,"key":"k"})", Auth::Player, 422, "invalid"},
    {"submit below the board", "POST", kScores, R"({"score":-1,"key":"k"})", Auth::Player, 422, "invalid"},
    {"submit to an unknown board", "POST", "/v1/leaderboards/Lowscore/scores", R"({"score":1,"key":"k"})",
     Auth::Player, 404, "not_found"},
    {"submit over 8 KiB", "POST", kScores,
     R"({"score":1,"key":"k","replay":")" + std::string(9000, 'r') + R"("})", Auth::Player, 413, "too_large"},
    // Within the body's limit, but longer than a replay may be.
    {"submit a replay over its limit", "POST", kScores,
     R"({"score":1,"key":"k","replay":")" + std::string(wire::kMaxReplayChars + 1, 'r') + R"("})",
     Auth::Player, 400, "bad_request"},
    {"submit a replay that is not one", "POST", kScores, R"({"score":4,"key":"k","replay":"junk"})",
     Auth::Player, 400, "bad_request"},
    {"submit a replay that is not url-safe", "POST", kScores, R"({"score":4,"key":"k","replay":"a+b"})",
     Auth::Player, 400, "bad_request"},
    {"scores is POST only", "GET", kScores, "", Auth::Player, 405, "method_not_allowed"},
    // Boards
    {"board", "GET", "/v1/leaderboards/Highscore", "", Auth::None, 200, "", Reads<wire::Board>},
    {"board around me", "GET", "/v1/leaderboards/Highscore?span=week&limit=3&around=me", "", Auth::Player,
     200, "", Reads<wire::Board>},
    {"board around me without a token", "GET", "/v1/leaderboards/Highscore?around=me", "", Auth::None, 401,
     "unauthorized"},
    {"board with a forged token", "GET", "/v1/leaderboards/Highscore", "", Auth::Forged, 401, "unauthorized"},
    {"board of an unknown span", "GET", "/v1/leaderboards/Highscore?span=year", "", Auth::None, 400,
     "bad_request"},
    {"board limit 0", "GET", "/v1/leaderboards/Highscore?limit=0", "", Auth::None, 400, "bad_request"},
    {"board limit 51", "GET", "/v1/leaderboards/Highscore?limit=51", "", Auth::None, 400, "bad_request"},
    {"board limit not a number", "GET", "/v1/leaderboards/Highscore?limit=ten", "", Auth::None, 400,
     "bad_request"},
    {"board unknown parameter", "GET", "/v1/leaderboards/Highscore?sort=asc", "", Auth::None, 400,
     "bad_request"},
    {"board repeated parameter", "GET", "/v1/leaderboards/Highscore?span=all&span=week", "", Auth::None, 400,
     "bad_request"},
    {"unknown board", "GET", "/v1/leaderboards/Lowscore", "", Auth::None, 404, "not_found"},
    {"unknown board not UTF-8", "GET", "/v1/leaderboards/\xff\xfe", "", Auth::None, 404, "not_found"},
    {"board is not DELETE", "DELETE", "/v1/leaderboards/Highscore", "", Auth::None, 405,
     "method_not_allowed"},
    // Achievements
    {"achievements", "GET", "/v1/achievements", "", Auth::None, 200, "", ReadsAchievements},
    {"achievements signed in", "GET", "/v1/achievements", "", Auth::Player, 200, "", ReadsAchievements},
    {"unlock", "POST", "/v1/achievements/Tipsy/unlock", R"({"key":"u-1"})", Auth::Player, 200, "",
     Reads<wire::UnlockResult>},
    {"unlock without a token", "POST", "/v1/achievements/Tipsy/unlock", R"({"key":"u"})", Auth::None, 401,
     "unauthorized"},
    {"unlock an unknown achievement", "POST", "/v1/achievements/Sober/unlock", R"({"key":"u"})", Auth::Player,
     404, "not_found"},
    {"unlock without a key", "POST", "/v1/achievements/Tipsy/unlock", "{}", Auth::Player, 400, "bad_request"},
    {"unlock a number key", "POST", "/v1/achievements/Tipsy/unlock", R"({"key":5})", Auth::Player, 400,
     "bad_request"},
    {"unlock is POST only", "GET", "/v1/achievements/Tipsy/unlock", "", Auth::Player, 405,
     "method_not_allowed"},
    // Analytics
    {"events", "POST", "/v1/events", Events(2), Auth::None, 202, "", Reads<wire::EventsAccepted>},
    {"events, 100 of them", "POST", "/v1/events", Events(100), Auth::None, 202, "",
     Reads<wire::EventsAccepted>},
    {"events, 101 of them", "POST", "/v1/events", Events(101), Auth::None, 422, "invalid"},
    {"events, none", "POST", "/v1/events", Events(0), Auth::None, 422, "invalid"},
    {"events, one of 2 KiB", "POST", "/v1/events", Events(1, 2100), Auth::None, 422, "invalid"},
    {"events over 64 KiB", "POST", "/v1/events", Events(40, 1700), Auth::None, 413, "too_large"},
    {"events of an unknown name", "POST", "/v1/events",
     R"({"analytics_id":"a_0123456789abcdefghijklmn","events":[{"name":"cheat","at":"2026-12-24T10:00:00Z","fields":{}}]})",
     Auth::None, 400, "bad_request"},
    {"events with a bad time", "POST", "/v1/events",
     R"({"analytics_id":"a_0123456789abcdefghijklmn","events":[{"name":"levelStart","at":"yesterday","fields":{}}]})",
     Auth::None, 400, "bad_request"},
    {"events with a short id", "POST", "/v1/events",
     R"({"analytics_id":"a_short","events":[{"name":"levelStart","at":"2026-12-24T10:00:00Z","fields":{}}]})",
     Auth::None, 400, "bad_request"},
    {"events not JSON", "POST", "/v1/events", "levelStart!", Auth::None, 400, "bad_request"},
    {"events is POST only", "GET", "/v1/events", "", Auth::None, 405, "method_not_allowed"},
    {"delete unknown events", "DELETE", "/v1/events/a_0123456789abcdefghijklmn", "", Auth::None, 200, "",
     Reads<wire::EventsDeleted>},
    {"delete events of a bad id", "DELETE", "/v1/events/not-an-id", "", Auth::None, 400, "bad_request"},
    {"delete events is DELETE only", "GET", "/v1/events/a_0123456789abcdefghijklmn", "", Auth::None, 405,
     "method_not_allowed"},
};

// Takes the parameter through WithParamInterface because ApiFixture already derives from
// ::testing::Test; TestWithParam would bring in a second Test base.
class ContractTable : public ApiFixture, public ::testing::WithParamInterface<Case> {};

TEST_P(ContractTable, AnswersWithTheStatusAndBodyOfTheContract) {
    const Case& c = GetParam();
    // Every row gets a player, even those sent without a token, so the setup is the same
    // throughout and a 401 cannot come from an empty store.
    const Player player = NewPlayer();
    // Puts one ranked entry on the board, so the board rows read back a real entry and not just
    // empty lists. The key "setup" is used by no row; a row that reused it would get this answer
    // again instead of having its own body judged.
    ASSERT_EQ(SubmitScore(player, 3, "setup").status, 200);
    Sent sent{c.method, c.target, c.body, ""};
    switch (c.auth) {
    case Auth::None:
        break;
    case Auth::Player:
        sent.authorization = "Bearer " + player.token;
        break;
    case Auth::Forged:
        // Random text that was never handed out as a token, so the answer has to come from looking
        // it up and not from its shape.
        sent.authorization = "Bearer " + RandomUrlSafe(32);
        break;
    case Auth::Malformed:
        sent.authorization = "Bearer not a token!";
        break;
    case Auth::OtherScheme:
        // The token itself is valid here and only the scheme is wrong, so a 401 shows that the
        // scheme is checked too.
        sent.authorization = "Basic " + player.token;
        break;
    }
    const Response response = Call(sent);
    EXPECT_EQ(response.status, c.status) << response.body;
    // Holds for errors as well as successes, including the 404s for a site page and for the admin
    // route. Routes that answer with something other than JSON belong in the flows below, not in
    // the table.
    EXPECT_EQ(response.contentType, "application/json");
    ASSERT_NE(response.Header("X-Content-Type-Options"), nullptr);
    const json body = Json(response);
    if (c.status >= 400) {
        wire::Error error;
        const std::optional<wire::ErrorBody> parsed = wire::Parse<wire::ErrorBody>(body, error);
        ASSERT_TRUE(parsed) << response.body;
        EXPECT_EQ(wire::CodeName(parsed->error.code), c.code);
        // Ties the two halves of an error together: the status sent must be the one the wire layer
        // assigns to the code in the body. A row whose code and status disagree with that mapping
        // fails even if the server sent exactly what the row says.
        EXPECT_EQ(wire::HttpStatus(parsed->error.code), c.status);
    } else {
        // Stops a success row that forgot its check from passing unread, and must be an ASSERT
        // because the next line calls through the pointer.
        ASSERT_NE(c.check, nullptr);
        EXPECT_TRUE(c.check(body)) << response.body;
    }
    // HTTP requires a 405 to list the methods the resource does support in an Allow header.
    if (c.status == 405) {
        EXPECT_NE(response.Header("Allow"), nullptr);
    }
}

// GoogleTest accepts only letters, digits and underscores in these names and refuses duplicates.
// "events, none" becomes "events__none", for example.
INSTANTIATE_TEST_SUITE_P(Routes, ContractTable, ::testing::ValuesIn(kCases), [](const auto& param) {
    std::string name;
    for (const char ch : std::string(param.param.name)) {
        // The cast matters because std::isalnum is undefined for negative values, which a plain
        // char can hold for bytes above 127.
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    }
    return name;
});

class ApiFlow : public ApiFixture {};

// Reads a whole file from the directory the build passes in as BL_WIRE_GOLDEN_DIR. A file that
// cannot be opened gives an empty string and no error here, so it shows up as a failed status in
// the calling test: a score submitted with no body gets 400.
std::string Golden(const std::string& name) {
    std::ifstream in(std::string(BL_WIRE_GOLDEN_DIR) + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Only the statuses are compared, because the keys, the score and the events come from the files.
// FakeReplayChecks does not play a run: a replay other than "proof" or "junk" counts as unproven,
// which is still answered with 200.
TEST_F(ApiFlow, TheClientsGoldenRequestsAreAccepted) {
    const Player a = NewPlayer();
    const Response score = Call("POST", kScores, Golden("submit-score.json"), a.token);
    EXPECT_EQ(score.status, 200) << score.body;
    const Response unlock = Call("POST", "/v1/achievements/Tipsy/unlock", Golden("unlock.json"), a.token);
    EXPECT_EQ(unlock.status, 200) << unlock.body;
    const Response events = Call("POST", "/v1/events", Golden("events.json"));
    EXPECT_EQ(events.status, 202) << events.body;
}

TEST_F(ApiFlow, RanksOrderPlayersByScoreThenByWhoReachedItFirst) {
    const Player a = NewPlayer(), b = NewPlayer(), c = NewPlayer();
    EXPECT_EQ(Json(SubmitScore(a, 5, "a1"))["all"], (json{{"rank", 1}, {"of", 1}}));
    // Moves the clock so that b reaches 5 a second after a. The time is what separates the equal
    // scores: a keeps rank 1 and b gets rank 2.
    now += 1000;
    EXPECT_EQ(Json(SubmitScore(b, 5, "b1"))["all"], (json{{"rank", 2}, {"of", 2}}));
    now += 1000;
    const json third = Json(SubmitScore(c, 7, "c1"));
    EXPECT_EQ(third["all"], (json{{"rank", 1}, {"of", 3}}));
    EXPECT_EQ(third["week"], (json{{"rank", 1}, {"of", 3}}));
    // A lower score keeps the best and its place.
    const json lower = Json(SubmitScore(a, 2, "a2"));
    // The 2 is not a new best, so a stays at 5 and keeps the time it was first reached. That
    // leaves a second, behind c's 7 and still ahead of b's later 5.
    EXPECT_EQ(lower["best"], 5);
    EXPECT_EQ(lower["improved"], false);
    EXPECT_EQ(lower["all"]["rank"], 2);

    // The order is now c with 7, a with 5, b with 5. A limit of 2 cuts b out of `top`, yet `me`
    // and `around` must still show b at rank 3.
    const json board = Json(Call("GET", "/v1/leaderboards/Highscore?limit=2&around=me", "", b.token));
    EXPECT_EQ(board["total"], 3);
    ASSERT_EQ(board["top"].size(), 2u);
    EXPECT_EQ(board["top"][0]["name"], c.name);
    EXPECT_EQ(board["top"][1]["name"], a.name);
    EXPECT_EQ(board["me"]["rank"], 3);
    EXPECT_EQ(board["me"]["score"], 5);
    EXPECT_EQ(board["around"].size(), 3u); // two above, none below
    EXPECT_EQ(board["around"][2]["name"], b.name);
    // Without a token there is no one to centre on: `me` is null and `around` is an empty list,
    // but both fields are still part of the body.
    const json anonymous = Json(Call("GET", "/v1/leaderboards/Highscore"));
    EXPECT_TRUE(anonymous["me"].is_null());
    EXPECT_TRUE(anonymous["around"].empty());
}

TEST_F(ApiFlow, OnlyABestProvenByItsReplayIsRankedAndItsPlayerSeesAnUnprovenOne) {
    const Player a = NewPlayer(), b = NewPlayer(), c = NewPlayer();
    ASSERT_EQ(SubmitScore(a, 3, "a1").status, 200);
    // b's level 16 comes with no replay, c's with one that does not finish it: both are kept unranked.
    const json unproven = Json(SubmitScore(b, 15, "b1", ""));
    EXPECT_EQ(unproven["best"], 15);
    // Rank 0 means not ranked. `of` counts ranked players only, so it stays at 1 for a, although
    // b's 15 is higher and is kept as b's best.
    EXPECT_EQ(unproven["all"], (json{{"rank", 0}, {"of", 1}}));
    // The fake checker calls "forged" a replay that does not verify, which is accepted and stored
    // unranked. That differs from "junk", which is no replay at all and gets 400 in the table.
    EXPECT_EQ(SubmitScore(c, 15, "c1", "forged").status, 200);
    const json board = Json(Call("GET", "/v1/leaderboards/Highscore?around=me", "", b.token));
    EXPECT_EQ(board["total"], 1);
    ASSERT_EQ(board["top"].size(), 1u);
    EXPECT_EQ(board["top"][0]["name"], a.name);
    EXPECT_EQ(board["top"][0]["verified"], true);
    // The requester sees their own unproven 15, marked as such, while `top` and `total` leave it
    // out for everyone.
    EXPECT_EQ(board["me"]["score"], 15);
    EXPECT_EQ(board["me"]["verified"], false);
    EXPECT_EQ(board["me"]["rank"], 0);
    EXPECT_TRUE(board["around"].empty());
    // The same score proven later ranks it, from then.
    now += 1000;
    // Needs the new key "b2": under "b1" the first, unranked answer would come back. Proven, the
    // 15 overtakes a's 3, which gives rank 1 of 2.
    EXPECT_EQ(Json(SubmitScore(b, 15, "b2"))["all"], (json{{"rank", 1}, {"of", 2}}));
    const json after = Json(Call("GET", "/v1/leaderboards/Highscore?around=me", "", c.token));
    // The two are a and b. c holds the same 15 but has sent no proof, so b's proof must not carry
    // over to c.
    EXPECT_EQ(after["total"], 2);
    EXPECT_EQ(after["top"][0]["name"], b.name);
    EXPECT_EQ(after["top"][0]["verified"], true);
    EXPECT_EQ(after["me"]["verified"], false);
}

TEST_F(ApiFlow, AFullQueueOfReplayChecksAnswers503WithRetryAfterAndStoresNothing) {
    const Player a = NewPlayer();
    // Makes Check return false without calling `done`, so the handler has to answer the request
    // itself. Otherwise Call would wait out its ten seconds.
    checks.full = true;
    const Response busy = SubmitScore(a, 5, "a1");
    EXPECT_EQ(busy.status, 503);
    EXPECT_EQ(Json(busy)["error"]["code"], "unavailable");
    EXPECT_TRUE(std::any_of(busy.headers.begin(), busy.headers.end(),
                            [](const auto& h) { return h.first == "Retry-After"; }));
    checks.full = false;
    // Sends the same key and score again on purpose. `improved` is true only if the refused
    // attempt left neither the key nor the score behind, so a client can safely retry with the key
    // it already used.
    EXPECT_EQ(Json(SubmitScore(a, 5, "a1"))["improved"], true);
}

TEST_F(ApiFlow, TheWeekCountsOnlyScoresSentSinceMonday) {
    const Player a = NewPlayer(), b = NewPlayer();
    SubmitScore(a, 9, "a1");
    // From Thursday 24 December at noon to Tuesday 29 December, past the Monday that starts a new
    // week. a's 9 therefore still leads the all-time board, where b is 2 of 2, but is gone from
    // the week, where b's 2 stands alone as 1 of 1.
    now += 5LL * 24 * 3600 * 1000; // into next week
    const json sent = Json(SubmitScore(b, 2, "b1"));
    EXPECT_EQ(sent["all"], (json{{"rank", 2}, {"of", 2}}));
    EXPECT_EQ(sent["week"], (json{{"rank", 1}, {"of", 1}}));
    const json week = Json(Call("GET", "/v1/leaderboards/Highscore?span=week"));
    EXPECT_EQ(week["total"], 1);
    EXPECT_EQ(week["top"][0]["name"], b.name);
}

TEST_F(ApiFlow, ARepeatedKeyGetsTheFirstAnswerAgainAndChangesNothing) {
    const Player a = NewPlayer(), b = NewPlayer();
    const Response first = SubmitScore(a, 4, "same");
    SubmitScore(b, 8, "b1"); // a falls to rank 2 meanwhile
    const Response again = SubmitScore(a, 12, "same");
    EXPECT_EQ(again.status, 200);
    // The first answer said rank 1 of 1, and a has since dropped behind b's 8. Equal bodies
    // therefore show that the stored answer is returned, not one worked out again. The 12 sent
    // under the used key is ignored, so the best below is still 4.
    EXPECT_EQ(again.body, first.body);
    EXPECT_EQ(Json(Call("GET", "/v1/leaderboards/Highscore?around=me", "", a.token))["me"]["score"], 4);
    // The same key from another player is that player's own.
    EXPECT_EQ(Json(SubmitScore(b, 9, "same"))["best"], 9);
}

TEST_F(ApiFlow, DeletingThePlayerRemovesTheirScoresAndUnlocksAndEndsTheToken) {
    const Player a = NewPlayer(), b = NewPlayer();
    SubmitScore(a, 9, "a1");
    SubmitScore(b, 3, "b1");
    ASSERT_EQ(Call("POST", "/v1/achievements/Tipsy/unlock", R"({"key":"t"})", a.token).status, 200);
    // Tipsy is the first entry of the list. One of two players has unlocked it, hence 50; once a
    // is deleted it is none out of one, hence 0.
    EXPECT_EQ(Json(Call("GET", "/v1/achievements"))[0]["players_percent"], 50.0);
    const Response deleted = Call("DELETE", "/v1/players/me", "", a.token);
    ASSERT_EQ(deleted.status, 200);
    wire::Error error;
    EXPECT_TRUE(wire::Parse<wire::PlayerDeleted>(Json(deleted), error));
    // The token must stop working for reads and for writes, so a late submission cannot bring the
    // deleted player back onto the board.
    EXPECT_EQ(Call("GET", "/v1/players/me", "", a.token).status, 401);
    EXPECT_EQ(SubmitScore(a, 1, "a2").status, 401);
    const json board = Json(Call("GET", "/v1/leaderboards/Highscore?around=me", "", b.token));
    EXPECT_EQ(board["total"], 1);
    EXPECT_EQ(board["me"]["rank"], 1);
    EXPECT_EQ(Json(Call("GET", "/v1/achievements"))[0]["players_percent"], 0.0);
    // The ranks come back the same from the store after a restart.
    std::string why;
    // A second index filled from the store alone. The checks above go through the live index,
    // which could be right in memory while the deleted score still sat in the database; here only
    // b's entry may be found.
    RankIndex fresh;
    ASSERT_TRUE(fresh.Rebuild(*store, now, why));
    EXPECT_EQ(fresh.Total("Highscore", false, now), 1);
}

TEST_F(ApiFlow, AchievementsShowUnlockedOnlyToTheirPlayer) {
    const Player a = NewPlayer();
    const json first = Json(Call("POST", "/v1/achievements/Wasted/unlock", R"({"key":"w"})", a.token));
    now += 5000;
    // Uses another key, so this is a new request and not a repeat of the first answer. The
    // achievement is already unlocked, so `newly` is false and the time stays that of the first
    // unlock, although the clock has moved five seconds.
    const json again = Json(Call("POST", "/v1/achievements/Wasted/unlock", R"({"key":"w2"})", a.token));
    EXPECT_EQ(first["newly"], true);
    EXPECT_EQ(again["newly"], false);
    EXPECT_EQ(again["unlocked_at"], first["unlocked_at"]);
    const json mine = Json(Call("GET", "/v1/achievements", "", a.token));
    ASSERT_EQ(mine.size(), wire::Achievements().size());
    // The list has a fixed order, with Wasted third; the checks here and in the deletion test
    // depend on these positions.
    EXPECT_EQ(mine[2]["id"], "Wasted");
    EXPECT_EQ(mine[2]["unlocked"], true);
    EXPECT_EQ(mine[2]["unlocked_at"], first["unlocked_at"]);
    EXPECT_EQ(mine[0]["unlocked"], false);
    EXPECT_TRUE(mine[0]["unlocked_at"].is_null());
    const json anyone = Json(Call("GET", "/v1/achievements"));
    // Null, not false: without a player it is unknown whether the achievement is unlocked. The
    // percentage is public and is 100 here, as the only player has it.
    EXPECT_TRUE(anyone[2]["unlocked"].is_null());
    EXPECT_EQ(anyone[2]["players_percent"], 100.0);
    EXPECT_EQ(anyone[2]["description"], "Finish level 10.");
}

TEST_F(ApiFlow, EventsAreDeletedByTheirIdAndFeedTheAdminFunnel) {
    ApiOptions options;
    options.adminToken = "admin-secret-0123456789";
    // SetUp has already built an Api with default options, for which the admin routes answer 404.
    // This replaces it with one that knows the token.
    Build(options);
    const std::string id = "a_0123456789abcdefghijklmn";
    // A null `outcome` makes an event with only a level, and `percent` is then ignored; the end
    // events carry both.
    auto event = [](const char* name, int level, const char* outcome, int percent) {
        json fields = {{"level", level}};
        if (outcome != nullptr) {
            fields["outcome"] = outcome;
            fields["percent"] = percent;
        }
        return json{{"name", name}, {"at", "2026-12-24T10:00:00Z"}, {"fields", fields}};
    };
    const json batch = {{"analytics_id", id},
                        {"events",
                         {event("levelStart", 1, nullptr, 0), event("levelEnd", 1, "finished", 90),
                          event("levelStart", 1, nullptr, 0), event("levelEnd", 1, "busted", 40),
                          event("levelStart", 1, nullptr, 0), event("levelEnd", 1, "failed", 30),
                          event("levelStart", 2, nullptr, 0), event("sessionStart", 0, nullptr, 0)}}};
    // All eight are accepted, including the sessionStart, which is stored and later deleted with
    // the rest but counts as no level's start.
    EXPECT_EQ(Json(Call("POST", "/v1/events", batch.dump()))["accepted"], 8);
    const std::string other = "a_zyxwvutsrqponmlkjihgfedc";
    Call("POST", "/v1/events",
         json{{"analytics_id", other}, {"events", {event("levelStart", 3, nullptr, 0)}}}.dump());

    EXPECT_EQ(Call("GET", "/admin/levels.json").status, 401);
    // Differs from the right token only in its last character, so a comparison that stopped early
    // would let it through.
    EXPECT_EQ(Call("GET", "/admin/levels.json", "", "admin-secret-0123456780").status, 401);
    const json funnel = Json(Call("GET", "/admin/levels.json", "", "admin-secret-0123456789"));
    // Every level has a row, with or without events, so index 0 is level 1 and index 2 is level 3.
    ASSERT_EQ(funnel["levels"].size(), 16u);
    // The median runs over all three ends, whatever their outcome: 30, 40 and 90 give 40. Level 2
    // below was started but never ended, so its median is null and not 0.
    EXPECT_EQ(funnel["levels"][0], (json{{"level", 1},
                                         {"started", 3},
                                         {"finished", 1},
                                         {"busted", 1},
                                         {"failed", 1},
                                         {"median_percent", 40}}));
    EXPECT_EQ(funnel["levels"][1]["started"], 1);
    EXPECT_TRUE(funnel["levels"][1]["median_percent"].is_null());
    const Response page = Call("GET", "/admin/levels", "", "admin-secret-0123456789");
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("<svg"), std::string::npos);
    EXPECT_EQ(page.body.find("<script"), std::string::npos);

    // Sent without a token: knowing the analytics id is enough to delete its events. A second call
    // finds nothing and answers 0 rather than an error.
    const json deleted = Json(Call("DELETE", "/v1/events/" + id));
    EXPECT_EQ(deleted["deleted"], 8);
    EXPECT_EQ(Json(Call("DELETE", "/v1/events/" + id))["deleted"], 0);
    const json after = Json(Call("GET", "/admin/levels.json", "", "admin-secret-0123456789"));
    EXPECT_EQ(after["levels"][0]["started"], 0);
    // The start of level 3 came from the other id and must survive the deletion.
    EXPECT_EQ(after["levels"][2]["started"], 1);
}

TEST_F(ApiFlow, RateLimitsAnswer429WithRetryAfterPerAddressAndPerToken) {
    ApiOptions options;
    // A burst of 3 lets three requests through at once and refuses the fourth. The clock is never
    // moved in this test, so no allowance builds up between the calls.
    options.addressPerSecond = 0.5;
    options.addressBurst = 3;
    options.tokenPerSecond = 0; // off here; checked below
    Build(options);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Call("GET", "/v1/health").status, 200);
    }
    const Response limited = Call("GET", "/v1/health");
    EXPECT_EQ(limited.status, 429);
    ASSERT_NE(limited.Header("Retry-After"), nullptr);
    EXPECT_GE(std::stoi(*limited.Header("Retry-After")), 1);
    EXPECT_EQ(Json(limited)["error"]["code"], "rate_limited");
    // Another address is not held back.
    EXPECT_EQ(Call(Sent{"GET", "/v1/health", "", "", "", "198.51.100.7"}).status, 200);

    // Switches the address limit off, because all the calls below come from the same default peer
    // and would otherwise share one allowance. With a token burst of 2, a's third request is
    // refused while b's first still passes.
    options.addressPerSecond = 0;
    options.tokenPerSecond = 0.5;
    options.tokenBurst = 2;
    Build(options);
    const Player a = NewPlayer(), b = NewPlayer();
    EXPECT_EQ(Call("GET", "/v1/players/me", "", a.token).status, 200);
    EXPECT_EQ(Call("GET", "/v1/players/me", "", a.token).status, 200);
    EXPECT_EQ(Call("GET", "/v1/players/me", "", a.token).status, 429);
    EXPECT_EQ(Call("GET", "/v1/players/me", "", b.token).status, 200);
}

TEST_F(ApiFlow, CorsHeadersOnlyForTheGivenOrigins) {
    ApiOptions options;
    options.origins = {"https://play.example"};
    Build(options);
    const Response allowed = Call(Sent{"GET", "/v1/health", "", "", "https://play.example"});
    ASSERT_NE(allowed.Header("Access-Control-Allow-Origin"), nullptr);
    EXPECT_EQ(*allowed.Header("Access-Control-Allow-Origin"), "https://play.example");
    const Response other = Call(Sent{"GET", "/v1/health", "", "", "https://evil.example"});
    EXPECT_EQ(other.Header("Access-Control-Allow-Origin"), nullptr);
    // A browser sends this OPTIONS request by itself before a cross-origin call that carries an
    // Authorization header, and makes the call only if the answer allows that header. The request
    // has no token, so it must be answered without one.
    const Response preflight =
        Call(Sent{"OPTIONS", "/v1/leaderboards/Highscore/scores", "", "", "https://play.example"});
    EXPECT_EQ(preflight.status, 204);
    ASSERT_NE(preflight.Header("Access-Control-Allow-Headers"), nullptr);
    EXPECT_NE(preflight.Header("Access-Control-Allow-Headers")->find("Authorization"), std::string::npos);
}

TEST_F(ApiFlow, AStoreThatCannotWriteAnswers503WithRetryAfter) {
    const Player a = NewPlayer();
    // Comes after NewPlayer, which needs a working store to create the player. The Api keeps using
    // the stopped store, and TearDown calls Stop on it again, so Stop has to bear being called
    // twice.
    store->Stop();
    const Response submit = SubmitScore(a, 3, "k");
    EXPECT_EQ(submit.status, 503);
    EXPECT_EQ(Json(submit)["error"]["code"], "unavailable");
    EXPECT_NE(submit.Header("Retry-After"), nullptr);
    // Health depends on the store too, so whatever polls this route sees the failure and not just
    // the clients that try to write.
    const Response health = Call("GET", "/v1/health");
    EXPECT_EQ(health.status, 503);
    EXPECT_EQ(Call("POST", "/v1/players").status, 503);
}

TEST_F(ApiFlow, MetricsCountRequestsByRouteAndStatus) {
    Call("GET", "/v1/health");
    Call("GET", "/v1/nothing");
    const Response metricsText = Call("GET", "/metrics");
    EXPECT_EQ(metricsText.status, 200);
    // An exact count works because the metrics belong to the fixture and start afresh with each
    // test; another health call above would break it.
    EXPECT_NE(metricsText.body.find("bottleline_requests_total{route=\"/v1/health\",status=\"200\"} 1"),
              std::string::npos);
    EXPECT_NE(metricsText.body.find("status=\"404\"} 1"), std::string::npos);
    // Histogram buckets are cumulative, so the +Inf bucket holds every request to the route,
    // however long it took. That makes it the one bucket whose count does not depend on timing.
    EXPECT_NE(metricsText.body.find(
                  "bottleline_request_duration_seconds_bucket{route=\"/v1/health\",le=\"+Inf\"} 1"),
              std::string::npos);
    EXPECT_NE(metricsText.body.find("bottleline_store_commit_batch_writes_count"), std::string::npos);
    // No score is submitted in this test, so the index must report itself empty and not leave the
    // line out.
    EXPECT_NE(metricsText.body.find("bottleline_rank_index_entries 0"), std::string::npos);
}

} // namespace
} // namespace bl::server::test
