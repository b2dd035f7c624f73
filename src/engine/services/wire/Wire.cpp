/*
 * Checks and converts the JSON bodies, query strings and times that client and server exchange. A
 * received text goes through ParseJsonText and then the Parse specialisation for its type, which
 * gives either a whole value or nullopt with the reason in the caller's Error. Reading is strict:
 * a missing required member, a wrong type or an unknown member refuses the whole body. ToJson goes
 * the other way, so a member added on one side has to be added on the other. Times are handled as
 * milliseconds since 1970 in UTC.
 */
#include "engine/services/wire/Wire.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace bl::wire {
namespace {

using nlohmann::json;

constexpr std::array<BoardSpec, 1> kBoards{{{kHighscoreBoard, 0, 15}}};

constexpr std::array<AchievementSpec, 5> kAchievements{{
    {"Tipsy", "Tipsy", "Finish level 1."},
    {"Hammered", "Hammered", "Finish level 5."},
    {"Wasted", "Wasted", "Finish level 10."},
    {"CaptainVolm", "Captain Volm", "Finish level 15."},
    {"BeattheGame", "Beat the Game", "Finish level 16, the last one."},
}};

// The PostEvents parser refuses a whole batch over one name that is not listed here, so a new
// event has to be added before a client sends it.
constexpr std::array<std::string_view, 3> kEventNames{"sessionStart", "levelStart", "levelEnd"};

// The constant false lets a caller record the error and give up in one statement. Whatever the
// error held before is overwritten.
bool Fail(Error& error, ErrorCode code, std::string message) {
    error = Error{code, std::move(message)};
    return false;
}

// Reads the members of one JSON object, each at most once, and refuses members it was not asked for.
class ObjectReader {
public:
    // The reader keeps references to the body and the error and a view of the name, so all three
    // must outlive it. A body that is not an object fails here, and later reads stop at the _ok
    // test without looking into it.
    ObjectReader(const json& body, std::string_view what, Error& error)
        : _body(body), _what(what), _error(error) {
        if (!body.is_object()) {
            _ok = Fail(error, ErrorCode::BadRequest, std::string(what) + " must be a JSON object");
        }
    }

    bool Ok() const { return _ok; }

    // Null has two meanings, an optional member that is absent and a read that has failed; _ok
    // tells them apart, which is why the typed readers below return _ok on null. After a failure
    // nothing more is looked up, so the error keeps its first cause.
    const json* Member(std::string_view key, bool required) {
        if (!_ok) {
            return nullptr;
        }
        const auto it = _body.find(key);
        if (it == _body.end()) {
            if (required) {
                _ok = Fail(_error, ErrorCode::BadRequest, Where(key) + " is missing");
            }
            return nullptr;
        }
        return &*it;
    }

    // An absent optional member leaves `out` as it was and still returns true, so the caller's
    // default stands.
    bool String(std::string_view key, std::string& out, bool required = true) {
        const json* value = Member(key, required);
        if (value == nullptr) {
            return _ok;
        }
        if (!value->is_string()) {
            return Wrong(key, "a string");
        }
        out = value->get<std::string>();
        return true;
    }

    // An absent member is accepted either way, but null only with `nullable`: a submission's
    // replay is read without it, an achievement's unlocked_at with it.
    bool OptionalString(std::string_view key, std::optional<std::string>& out, bool nullable) {
        const json* value = Member(key, false);
        if (value == nullptr) {
            return _ok;
        }
        if (nullable && value->is_null()) {
            out.reset();
            return true;
        }
        if (!value->is_string()) {
            return Wrong(key, nullable ? "a string or null" : "a string");
        }
        out = value->get<std::string>();
        return true;
    }

    bool Integer(std::string_view key, int64_t& out, bool required = true) {
        const json* value = Member(key, required);
        if (value == nullptr) {
            return _ok;
        }
        // nlohmann stores parsed non-negative integers as unsigned, and is_number_integer is true
        // for them too, so this case must come first. 9223372036854775807 passes, one more no
        // longer fits int64_t and is refused. 5.0 is a float and fails the test after this one.
        if (value->is_number_unsigned()) {
            if (value->get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max())) {
                return Wrong(key, "an integer in range");
            }
            out = static_cast<int64_t>(value->get<uint64_t>());
            return true;
        }
        if (!value->is_number_integer()) {
            return Wrong(key, "an integer");
        }
        out = value->get<int64_t>();
        return true;
    }

    bool Bool(std::string_view key, bool& out) {
        const json* value = Member(key, true);
        if (value == nullptr) {
            return _ok;
        }
        if (!value->is_boolean()) {
            return Wrong(key, "true or false");
        }
        out = value->get<bool>();
        return true;
    }

    // Whole numbers are accepted too: 50 reads as 50.0.
    bool Number(std::string_view key, double& out) {
        const json* value = Member(key, true);
        if (value == nullptr) {
            return _ok;
        }
        if (!value->is_number()) {
            return Wrong(key, "a number");
        }
        out = value->get<double>();
        return std::isfinite(out) || Wrong(key, "a finite number");
    }

    bool Time(std::string_view key, std::string& out, bool required = true) {
        if (!String(key, out, required)) {
            return false;
        }
        // When the member is not required, an empty text passes without being parsed. That covers
        // an absent member whose `out` started empty.
        if (out.empty() && !required) {
            return true;
        }
        return ParseTime(out).has_value() || Wrong(key, "an RFC 3339 time");
    }

    /// Ends the read: false when the object has members nobody asked for.
    bool Finish() {
        if (!_ok) {
            return false;
        }
        // Expect must have run before this: with no names listed, the first member found would be
        // refused.
        for (const auto& item : _body.items()) {
            if (std::find(_names.begin(), _names.end(), item.key()) == _names.end()) {
                return _ok = Fail(_error, ErrorCode::BadRequest, Where(item.key()) + " is not a known field");
            }
        }
        return true;
    }

    /// Names every member the caller will ask for, so that Finish can name an unknown one.
    void Expect(std::initializer_list<std::string_view> names) { _names.assign(names.begin(), names.end()); }

    // Marks the reader as failed and returns false. Parsers also call it for rules of their own,
    // such as the range of players_percent.
    bool Wrong(std::string_view key, std::string_view expected) {
        return _ok = Fail(_error, ErrorCode::BadRequest, Where(key) + " must be " + std::string(expected));
    }

    // Builds the path shown in messages: `board.top` and `rank` give `board.top.rank`.
    std::string Where(std::string_view key) const { return std::string(_what) + "." + std::string(key); }

private:
    const json& _body;
    std::string_view _what;
    Error& _error;
    bool _ok = true;
    // Views only: the names given to Expect are string literals, which outlive the reader.
    std::vector<std::string_view> _names;
};

bool IsUrlSafeChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// Days from 1970-01-01 to the civil date (proleptic Gregorian), and back.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
    // Years are counted from 1 March, which puts the leap day at the end of a year, so January and
    // February belong to the year before. 1970-01-01 is counted in year 1969, which is year 369 of
    // era 4.
    y -= m <= 2 ? 1 : 0;
    // An era is 400 years or 146097 days. Integer division cuts toward zero, so a negative year is
    // shifted by 399 first to round down.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // Five months from March on have 31 + 30 + 31 + 30 + 31 = 153 days, and the + 2 makes the
    // rounding fall on the right months. April is month 1 of this count: (153 + 2) / 5 = 31 days
    // come before it.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the number of 1970-01-01 in this count, 4 * 146097 + 135080, so subtracting it
    // makes that date day 0.
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, int64_t& m, int64_t& d) {
    // Undoes DaysFromCivil from the largest unit down. Day 0 becomes 719468, which is era 4 and
    // day 135080 within it.
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Takes the leap days out before dividing by 365: 135080 - 92 + 3 - 0 = 134991, and 134991 /
    // 365 = 369. The last term matters only on the era's final day, 146096, which would otherwise
    // land in year 400 instead of 399.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    // Back to months from January: month 10 counted from March gives 10 - 9 = 1, and the year
    // moves up by one, 369 + 1600 + 1 = 1970.
    m = mp + (mp < 10 ? 3 : -9);
    y = yoe + era * 400 + (m <= 2 ? 1 : 0);
}

// Reads exactly `count` ASCII digits, with no sign or space, and fails if the text is too short.
// On failure `out` may hold the digits read so far, so it counts only after true.
bool Digits(std::string_view text, std::size_t at, std::size_t count, int64_t& out) {
    if (at + count > text.size()) {
        return false;
    }
    out = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        out = out * 10 + (text[i] - '0');
    }
    return true;
}

constexpr int64_t kMillisPerDay = 86'400'000;
// 9999-12-31T23:59:59.999Z
const int64_t kMaxMillis = DaysFromCivil(10000, 1, 1) * kMillisPerDay - 1;

// `ok` is only ever cleared, never set, so one flag can serve several calls. After a bad escape
// the result is empty and not to be used.
std::string PercentDecode(std::string_view text, bool& ok) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%') {
            unsigned value = 0;
            // Two characters must follow the percent sign: `%41` gives `A`, while `%4` at the end
            // of the text is refused.
            if (i + 2 >= text.size()) {
                ok = false;
                return {};
            }
            // from_chars stops at the first character that is no hex digit, so `%4g` ends one
            // short and the pointer test refuses it.
            const auto [ptr, ec] = std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16);
            if (ec != std::errc() || ptr != text.data() + i + 3) {
                ok = false;
                return {};
            }
            out.push_back(static_cast<char>(value));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

bool ReadRank(const json* value, std::string_view what, Rank& out, Error& error) {
    // Null means that Member has already recorded the reason, so the error is left alone.
    if (value == nullptr) {
        return false;
    }
    ObjectReader r(*value, what, error);
    r.Expect({"rank", "of"});
    return r.Integer("rank", out.rank) && r.Integer("of", out.of) && r.Finish();
}

std::optional<BoardRow> ReadRow(const json& value, std::string_view what, Error& error) {
    BoardRow row;
    ObjectReader r(value, what, error);
    r.Expect({"rank", "name", "score", "reached_at", "verified"});
    // The chain stops at the first member that fails, so the error names that one, and no
    // half-filled row is returned.
    if (r.Integer("rank", row.rank) && r.String("name", row.name) && r.Integer("score", row.score) &&
        r.Time("reached_at", row.reachedAt) && r.Bool("verified", row.verified) && r.Finish()) {
        return row;
    }
    return std::nullopt;
}

bool ReadRows(const json* value, std::string_view what, std::vector<BoardRow>& out, Error& error) {
    if (value == nullptr) {
        return false;
    }
    if (!value->is_array()) {
        return Fail(error, ErrorCode::BadRequest, std::string(what) + " must be an array");
    }
    // Rows read before a bad one stay in `out`; the board parser then drops its whole result. The
    // message names the array, not the index of the row.
    for (const json& item : *value) {
        std::optional<BoardRow> row = ReadRow(item, what, error);
        if (!row) {
            return false;
        }
        out.push_back(std::move(*row));
    }
    return true;
}

bool ValidFields(const json& fields, std::string_view what, Error& error) {
    if (!fields.is_object()) {
        return Fail(error, ErrorCode::BadRequest, std::string(what) + " must be a JSON object");
    }
    // The message spells the limit out, as do those for key and string length below, so a changed
    // constant needs changed words. Too many fields is Invalid (422), a malformed field BadRequest
    // (400).
    if (fields.size() > kMaxEventFields) {
        return Fail(error, ErrorCode::Invalid, std::string(what) + " has more than 32 fields");
    }
    for (const auto& [key, value] : fields.items()) {
        if (!IsUrlSafe(key, 1, kMaxKeyChars)) {
            return Fail(error, ErrorCode::BadRequest,
                        std::string(what) + " has a field name that is not 1 to 64 of A-Z a-z 0-9 - _");
        }
        // Fields stay flat: arrays and objects are refused. The string limit counts UTF-8 bytes,
        // so text outside ASCII reaches it with fewer characters.
        const bool scalar =
            value.is_null() || value.is_boolean() || value.is_number() ||
            (value.is_string() && value.get_ref<const std::string&>().size() <= kMaxFieldStringBytes);
        if (!scalar || (value.is_number_float() && !std::isfinite(value.get<double>()))) {
            return Fail(error, ErrorCode::BadRequest,
                        std::string(what) + "." + key +
                            " must be a number, a string of at most 256 bytes, true, false or null");
        }
    }
    return true;
}

} // namespace

// Errors

int HttpStatus(ErrorCode code) {
    // There is no default case, so a compiler can warn when ErrorCode gains a value that is not
    // handled. The 500 below answers only for a value outside the cases.
    switch (code) {
    case ErrorCode::BadRequest:
        return 400;
    case ErrorCode::Unauthorized:
        return 401;
    case ErrorCode::NotFound:
        return 404;
    case ErrorCode::MethodNotAllowed:
        return 405;
    case ErrorCode::TooLarge:
        return 413;
    case ErrorCode::Invalid:
        return 422;
    case ErrorCode::RateLimited:
        return 429;
    case ErrorCode::Unavailable:
        return 503;
    }
    return 500;
}

// These strings travel as error.code and CodeFromName searches by them, so a changed one is no
// longer understood by a peer that knows the old name.
std::string_view CodeName(ErrorCode code) {
    switch (code) {
    case ErrorCode::BadRequest:
        return "bad_request";
    case ErrorCode::Unauthorized:
        return "unauthorized";
    case ErrorCode::NotFound:
        return "not_found";
    case ErrorCode::MethodNotAllowed:
        return "method_not_allowed";
    case ErrorCode::TooLarge:
        return "too_large";
    case ErrorCode::Invalid:
        return "invalid";
    case ErrorCode::RateLimited:
        return "rate_limited";
    case ErrorCode::Unavailable:
        return "unavailable";
    }
    return "";
}

std::optional<ErrorCode> CodeFromName(std::string_view name) {
    // The codes are listed by hand. One left out here could be written by CodeName but not read
    // back, and an error body holding it would be refused.
    for (ErrorCode code :
         {ErrorCode::BadRequest, ErrorCode::Unauthorized, ErrorCode::NotFound, ErrorCode::MethodNotAllowed,
          ErrorCode::TooLarge, ErrorCode::Invalid, ErrorCode::RateLimited, ErrorCode::Unavailable}) {
        if (CodeName(code) == name) {
            return code;
        }
    }
    return std::nullopt;
}

// Catalogue

std::span<const BoardSpec> Boards() {
    return kBoards;
}
std::span<const AchievementSpec> Achievements() {
    return kAchievements;
}
std::span<const std::string_view> EventNames() {
    return kEventNames;
}

// The pointer leads into a constant table and stays valid for the whole run; null means the id is
// unknown. The match is exact, case included.
const BoardSpec* FindBoard(std::string_view id) {
    const auto it =
        std::find_if(kBoards.begin(), kBoards.end(), [&](const BoardSpec& b) { return b.id == id; });
    return it == kBoards.end() ? nullptr : &*it;
}

const AchievementSpec* FindAchievement(std::string_view id) {
    const auto it = std::find_if(kAchievements.begin(), kAchievements.end(),
                                 [&](const AchievementSpec& a) { return a.id == id; });
    return it == kAchievements.end() ? nullptr : &*it;
}

bool KnownEventName(std::string_view name) {
    return std::find(kEventNames.begin(), kEventNames.end(), name) != kEventNames.end();
}

// Formats

bool IsUrlSafe(std::string_view text, std::size_t minChars, std::size_t maxChars) {
    // Both bounds are inclusive. The accepted characters are one byte each, so size() counts
    // characters.
    return text.size() >= minChars && text.size() <= maxChars &&
           std::all_of(text.begin(), text.end(), IsUrlSafeChar);
}

bool IsValidKey(std::string_view key) {
    return IsUrlSafe(key, 1, kMaxKeyChars);
}

bool IsValidToken(std::string_view token) {
    return IsUrlSafe(token, kMinSecretChars, kMaxSecretChars);
}

bool IsValidAnalyticsId(std::string_view id) {
    // The length limits apply after the prefix. MakeRandomId with `a_` makes 24 characters, 22 of
    // them after it, which just meets the minimum.
    return id.starts_with("a_") && IsUrlSafe(id.substr(2), kMinSecretChars, kMaxSecretChars);
}

std::string FormatTime(int64_t unixMillis) {
    // Times before 1970 or after 9999 are clamped, not refused, so the year has four digits and
    // the text is 24 characters long. Such texts sort in the order of their times.
    unixMillis = std::clamp<int64_t>(unixMillis, 0, kMaxMillis);
    const int64_t days = unixMillis / kMillisPerDay;
    // Takes off the largest unit first. 90123004 is one day and 3723004 ms; 1 hour leaves 123004,
    // 2 minutes leave 3004, 3 seconds leave 4, which gives 1970-01-02T01:02:03.004Z.
    int64_t ms = unixMillis % kMillisPerDay;
    int64_t y = 0, m = 0, d = 0;
    CivilFromDays(days, y, m, d);
    const int64_t hh = ms / 3'600'000;
    ms %= 3'600'000;
    const int64_t mm = ms / 60'000;
    ms %= 60'000;
    const int64_t ss = ms / 1000;
    ms %= 1000;
    // Room for what the compiler cannot rule out (the clamp bounds the year to 9999), so that an
    // optimised build's truncation warning has nothing to find.
    char text[96];
    // int64_t is long on some platforms and long long on others, so the casts make the arguments
    // match %lld.
    std::snprintf(text, sizeof text, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld.%03lldZ", (long long)y,
                  (long long)m, (long long)d, (long long)hh, (long long)mm, (long long)ss, (long long)ms);
    return text;
}

std::optional<int64_t> ParseTime(std::string_view t) {
    int64_t y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    // The length is tested first, which keeps the fixed positions after it in range; 20 is the
    // length of `1970-01-01T00:00:00Z`. Lower-case t and z are accepted as well.
    if (t.size() < 20 || !Digits(t, 0, 4, y) || t[4] != '-' || !Digits(t, 5, 2, mo) || t[7] != '-' ||
        !Digits(t, 8, 2, d) || (t[10] != 'T' && t[10] != 't') || !Digits(t, 11, 2, h) || t[13] != ':' ||
        !Digits(t, 14, 2, mi) || t[16] != ':' || !Digits(t, 17, 2, s)) {
        return std::nullopt;
    }
    static constexpr int kDaysIn[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    // The month must be known to be 1 to 12 before it indexes kDaysIn, so the order of these tests
    // matters. The table gives February 29 days, and the leap test refuses the 29th in other
    // years: 2000 has one, 2100 has not.
    if (y < 1970 || mo < 1 || mo > 12 || d < 1 || d > kDaysIn[mo - 1] || (mo == 2 && d == 29 && !leap) ||
        h > 23 || mi > 59 || s > 60) {
        return std::nullopt;
    }
    std::size_t at = 19;
    int64_t ms = 0;
    if (at < t.size() && t[at] == '.') {
        ++at;
        int digits = 0;
        while (at < t.size() && t[at] >= '0' && t[at] <= '9') {
            // Digits after the third are checked but dropped without rounding: .123987 gives 123.
            if (digits < 3) {
                ms = ms * 10 + (t[at] - '0');
            }
            ++digits;
            ++at;
        }
        if (digits == 0 || digits > 9) {
            return std::nullopt;
        }
        // Scales a short fraction up to milliseconds: .5 was read as 5 and becomes 500.
        for (int i = digits; i < 3; ++i) {
            ms *= 10;
        }
    }
    int64_t offsetMinutes = 0;
    if (at < t.size() && (t[at] == 'Z' || t[at] == 'z')) {
        ++at;
    } else if (at < t.size() && (t[at] == '+' || t[at] == '-')) {
        int64_t oh = 0, om = 0;
        // Digits checks its own bounds, but t[at + 3] needs the size test in front of it.
        if (!Digits(t, at + 1, 2, oh) || at + 3 >= t.size() || t[at + 3] != ':' ||
            !Digits(t, at + 4, 2, om) || oh > 23 || om > 59) {
            return std::nullopt;
        }
        // The offset is how far local time runs ahead of UTC, and it is subtracted below:
        // 12:00+02:00 is 10:00Z.
        offsetMinutes = (oh * 60 + om) * (t[at] == '+' ? 1 : -1);
        at += 6;
    } else {
        return std::nullopt;
    }
    if (at != t.size()) {
        return std::nullopt;
    }
    // A leap second reads as the last millisecond of its minute.
    const int64_t seconds = std::min<int64_t>(s, 59);
    int64_t millis = DaysFromCivil(y, mo, d) * kMillisPerDay + ((h * 60 + mi) * 60 + seconds) * 1000 +
                     (s == 60 ? 999 : ms) - offsetMinutes * 60'000;
    // An offset can push a valid date out of range: 1970-01-01T00:00:00+01:00 comes to -3600000
    // and is refused.
    if (millis < 0 || millis > kMaxMillis) {
        return std::nullopt;
    }
    return millis;
}

// Gives midnight UTC of the Monday on or before the time. Time 0 is day 0, three days after a
// Monday, so the result is day -3, 1969-12-29, a negative time.
int64_t WeekStart(int64_t unixMillis) {
    // Rounds down for negative times too: -1 gives (-1 - 86400000 + 1) / 86400000 = -1, the day
    // before the epoch, where plain division would give 0.
    const int64_t days = (unixMillis >= 0 ? unixMillis : unixMillis - kMillisPerDay + 1) / kMillisPerDay;
    // 1970-01-01 was a Thursday: three days after a Monday.
    const int64_t sinceMonday = ((days + 3) % 7 + 7) % 7;
    return (days - sinceMonday) * kMillisPerDay;
}

std::string_view SpanName(Span span) {
    return span == Span::Week ? "week" : "all";
}

// Bodies

std::optional<nlohmann::json> ParseJsonText(std::string_view text, Error& error) {
    // The last argument turns exceptions off; a syntax error comes back as a discarded value
    // instead.
    json body = json::parse(text.begin(), text.end(), nullptr, false);
    if (body.is_discarded()) {
        Fail(error, ErrorCode::BadRequest, "the body is not JSON");
        return std::nullopt;
    }
    return body;
}

// Takes the text without its question mark. An empty query leaves the defaults of BoardQuery, and
// empty pairs, as in `span=week&&limit=10`, are skipped. Order does not matter, but an unknown or
// repeated parameter refuses the query.
std::optional<BoardQuery> ParseBoardQuery(std::string_view query, Error& error) {
    BoardQuery out;
    bool seenSpan = false, seenLimit = false, seenAround = false;
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
        if (pair.empty()) {
            continue;
        }
        const std::size_t eq = pair.find('=');
        bool ok = true;
        // The query was split at & and = before any decoding, so %26 or %3D inside a value stays
        // part of that value.
        const std::string name = PercentDecode(pair.substr(0, eq), ok);
        // A name without = gets an empty value, which the tests for span, limit and around all
        // refuse.
        const std::string value =
            eq == std::string_view::npos ? std::string() : PercentDecode(pair.substr(eq + 1), ok);
        if (!ok) {
            Fail(error, ErrorCode::BadRequest, "the query has a bad percent-encoding");
            return std::nullopt;
        }
        auto once = [&](bool& seen) {
            if (seen) {
                Fail(error, ErrorCode::BadRequest, "the query parameter " + name + " is given twice");
                return false;
            }
            // An assignment, not a comparison: it marks the parameter as seen and returns true.
            return seen = true;
        };
        if (name == "span") {
            if (!once(seenSpan)) {
                return std::nullopt;
            }
            if (value == "all" || value == "week") {
                out.span = value == "week" ? Span::Week : Span::All;
            } else {
                Fail(error, ErrorCode::BadRequest, "span must be all or week");
                return std::nullopt;
            }
        } else if (name == "limit") {
            if (!once(seenLimit)) {
                return std::nullopt;
            }
            int limit = 0;
            // from_chars reports overflow in ec and stops at the first character that is no digit,
            // so `10x` fails the pointer test. A + has become a space by now and is refused too.
            const auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), limit);
            if (value.empty() || ec != std::errc() || ptr != value.data() + value.size() || limit < 1 ||
                limit > kMaxBoardLimit) {
                Fail(error, ErrorCode::BadRequest, "limit must be an integer from 1 to 50");
                return std::nullopt;
            }
            out.limit = limit;
        } else if (name == "around") {
            if (!once(seenAround)) {
                return std::nullopt;
            }
            if (value != "me") {
                Fail(error, ErrorCode::BadRequest, "around must be me");
                return std::nullopt;
            }
            out.aroundMe = true;
        } else {
            Fail(error, ErrorCode::BadRequest, "the query parameter '" + name + "' is not known");
            return std::nullopt;
        }
    }
    return out;
}

// The body holds one member, an object with code and message. An unknown code refuses the whole
// body, and AnswerProblem then falls back to the bare status.
template <>
std::optional<ErrorBody> Parse<ErrorBody>(const json& body, Error& error) {
    ObjectReader outer(body, "body", error);
    outer.Expect({"error"});
    const json* inner = outer.Member("error", true);
    if (inner == nullptr || !outer.Finish()) {
        return std::nullopt;
    }
    ObjectReader r(*inner, "error", error);
    r.Expect({"code", "message"});
    std::string code;
    ErrorBody out;
    if (!r.String("code", code) || !r.String("message", out.error.message) || !r.Finish()) {
        return std::nullopt;
    }
    const std::optional<ErrorCode> known = CodeFromName(code);
    if (!known) {
        Fail(error, ErrorCode::BadRequest, "error.code '" + code + "' is not known");
        return std::nullopt;
    }
    out.error.code = *known;
    return out;
}

template <>
std::optional<PlayerCreated> Parse<PlayerCreated>(const json& body, Error& error) {
    PlayerCreated out;
    ObjectReader r(body, "player", error);
    r.Expect({"player", "token", "name"});
    if (!r.String("player", out.player) || !r.String("token", out.token) || !r.String("name", out.name) ||
        !r.Finish()) {
        return std::nullopt;
    }
    // The message states the rule and leaves the value out, so the token is not copied into an
    // error.
    if (!IsValidToken(out.token)) {
        Fail(error, ErrorCode::BadRequest, "player.token is not 22 to 128 url-safe characters");
        return std::nullopt;
    }
    return out;
}

// `created` is kept as the text that came; Time only checks that it parses.
template <>
std::optional<PlayerMe> Parse<PlayerMe>(const json& body, Error& error) {
    PlayerMe out;
    ObjectReader r(body, "me", error);
    r.Expect({"player", "name", "created"});
    if (r.String("player", out.player) && r.String("name", out.name) && r.Time("created", out.created) &&
        r.Finish()) {
        return out;
    }
    return std::nullopt;
}

template <>
std::optional<PlayerDeleted> Parse<PlayerDeleted>(const json& body, Error& error) {
    PlayerDeleted out;
    ObjectReader r(body, "deletion", error);
    r.Expect({"receipt", "deleted_at"});
    if (r.String("receipt", out.receipt) && r.Time("deleted_at", out.deletedAt) && r.Finish()) {
        return out;
    }
    return std::nullopt;
}

// The replay may be absent, but null or an empty string refuses the submission. The score only has
// to fit 64 bits; no board limit is applied at this point.
template <>
std::optional<SubmitScore> Parse<SubmitScore>(const json& body, Error& error) {
    SubmitScore out;
    ObjectReader r(body, "submission", error);
    r.Expect({"score", "key", "replay"});
    if (!r.Integer("score", out.score) || !r.String("key", out.key) ||
        !r.OptionalString("replay", out.replay, false) || !r.Finish()) {
        return std::nullopt;
    }
    if (!IsValidKey(out.key)) {
        Fail(error, ErrorCode::BadRequest, "submission.key must be 1 to 64 of A-Z a-z 0-9 - _");
        return std::nullopt;
    }
    if (out.replay && !IsUrlSafe(*out.replay, 1, kMaxReplayChars)) {
        Fail(error, ErrorCode::BadRequest, "submission.replay must be url-safe text");
        return std::nullopt;
    }
    return out;
}

template <>
std::optional<SubmitScoreResult> Parse<SubmitScoreResult>(const json& body, Error& error) {
    SubmitScoreResult out;
    ObjectReader r(body, "result", error);
    r.Expect({"best", "improved", "all", "week"});
    // Runs left to right and stops at the first failure. If `all` is missing, Member records the
    // error and returns null, ReadRank returns false, and `week` is not read.
    if (r.Integer("best", out.best) && r.Bool("improved", out.improved) &&
        ReadRank(r.Member("all", true), "result.all", out.all, error) &&
        ReadRank(r.Member("week", true), "result.week", out.week, error) && r.Finish()) {
        return out;
    }
    return std::nullopt;
}

template <>
std::optional<Board> Parse<Board>(const json& body, Error& error) {
    Board out;
    std::string span;
    ObjectReader r(body, "board", error);
    r.Expect({"board", "span", "total", "top", "around", "me"});
    if (!r.String("board", out.board) || !r.String("span", span) || !r.Integer("total", out.total) ||
        !ReadRows(r.Member("top", true), "board.top", out.top, error) ||
        !ReadRows(r.Member("around", true), "board.around", out.around, error)) {
        return std::nullopt;
    }
    // `me` must be present but may be null, which leaves out.me unset; a missing member is an
    // error.
    const json* me = r.Member("me", true);
    if (me == nullptr) {
        return std::nullopt;
    }
    if (!me->is_null()) {
        out.me = ReadRow(*me, "board.me", error);
        if (!out.me) {
            return std::nullopt;
        }
    }
    if (!r.Finish()) {
        return std::nullopt;
    }
    // Other words have to be refused here, because the conditional below would take them for All.
    if (span != "all" && span != "week") {
        Fail(error, ErrorCode::BadRequest, "board.span must be all or week");
        return std::nullopt;
    }
    out.span = span == "week" ? Span::Week : Span::All;
    return out;
}

template <>
std::optional<UnlockAchievement> Parse<UnlockAchievement>(const json& body, Error& error) {
    UnlockAchievement out;
    ObjectReader r(body, "unlock", error);
    r.Expect({"key"});
    if (!r.String("key", out.key) || !r.Finish()) {
        return std::nullopt;
    }
    if (!IsValidKey(out.key)) {
        Fail(error, ErrorCode::BadRequest, "unlock.key must be 1 to 64 of A-Z a-z 0-9 - _");
        return std::nullopt;
    }
    return out;
}

template <>
std::optional<UnlockResult> Parse<UnlockResult>(const json& body, Error& error) {
    UnlockResult out;
    ObjectReader r(body, "unlock", error);
    r.Expect({"newly", "unlocked_at"});
    if (r.Bool("newly", out.newly) && r.Time("unlocked_at", out.unlockedAt) && r.Finish()) {
        return out;
    }
    return std::nullopt;
}

template <>
std::optional<AchievementList> Parse<AchievementList>(const json& body, Error& error) {
    // The body is a bare array, so the object checks are made for each item instead. One bad item
    // refuses the whole list; an empty array gives an empty list.
    if (!body.is_array()) {
        Fail(error, ErrorCode::BadRequest, "achievements must be an array");
        return std::nullopt;
    }
    AchievementList out;
    for (const json& item : body) {
        AchievementState a;
        ObjectReader r(item, "achievement", error);
        r.Expect({"id", "name", "description", "players_percent", "unlocked", "unlocked_at"});
        if (!r.String("id", a.id) || !r.String("name", a.name) || !r.String("description", a.description) ||
            !r.Number("players_percent", a.playersPercent)) {
            return std::nullopt;
        }
        // The member is required but has three states: true, false and null, where null leaves
        // a.unlocked as it was constructed.
        const json* unlocked = r.Member("unlocked", true);
        if (unlocked == nullptr) {
            return std::nullopt;
        }
        if (unlocked->is_boolean()) {
            a.unlocked = unlocked->get<bool>();
        } else if (!unlocked->is_null()) {
            r.Wrong("unlocked", "true, false or null");
            return std::nullopt;
        }
        if (!r.OptionalString("unlocked_at", a.unlockedAt, true) || !r.Finish()) {
            return std::nullopt;
        }
        // OptionalString checks only the type, so the time format is checked here.
        if (a.unlockedAt && !ParseTime(*a.unlockedAt)) {
            r.Wrong("unlocked_at", "an RFC 3339 time or null");
            return std::nullopt;
        }
        // 0 and 100 are both allowed. NaN would slip through these comparisons, but Number has
        // already refused it.
        if (a.playersPercent < 0.0 || a.playersPercent > 100.0) {
            r.Wrong("players_percent", "from 0 to 100");
            return std::nullopt;
        }
        out.achievements.push_back(std::move(a));
    }
    return out;
}

// The id and the batch size are checked before the loop, so a wrong envelope is refused without
// reading an event. After that one bad event refuses the whole batch.
template <>
std::optional<PostEvents> Parse<PostEvents>(const json& body, Error& error) {
    PostEvents out;
    ObjectReader r(body, "batch", error);
    r.Expect({"analytics_id", "events"});
    if (!r.String("analytics_id", out.analyticsId)) {
        return std::nullopt;
    }
    const json* events = r.Member("events", true);
    if (events == nullptr || !r.Finish()) {
        return std::nullopt;
    }
    if (!IsValidAnalyticsId(out.analyticsId)) {
        Fail(error, ErrorCode::BadRequest, "batch.analytics_id must be a_ and 22 to 128 url-safe characters");
        return std::nullopt;
    }
    if (!events->is_array()) {
        Fail(error, ErrorCode::BadRequest, "batch.events must be an array");
        return std::nullopt;
    }
    if (events->empty() || events->size() > kMaxEventsPerBatch) {
        Fail(error, ErrorCode::Invalid, "a batch holds 1 to 100 events");
        return std::nullopt;
    }
    for (const json& item : *events) {
        Event e;
        ObjectReader er(item, "event", error);
        er.Expect({"name", "at", "fields"});
        if (!er.String("name", e.name) || !er.Time("at", e.at)) {
            return std::nullopt;
        }
        const json* fields = er.Member("fields", true);
        if (fields == nullptr || !er.Finish() || !ValidFields(*fields, "event.fields", error)) {
            return std::nullopt;
        }
        if (!KnownEventName(e.name)) {
            Fail(error, ErrorCode::BadRequest, "event.name '" + e.name + "' is not one the game sends");
            return std::nullopt;
        }
        // Measures the event written again as compact JSON, not the bytes that arrived, so white
        // space between members does not count. A size equal to the limit is refused.
        if (item.dump().size() >= kMaxEventBytes) {
            Fail(error, ErrorCode::Invalid, "an event must be under 2 KiB");
            return std::nullopt;
        }
        // The dereference relies on er.Time above, which has accepted the same text through
        // ParseTime.
        e.atMillis = *ParseTime(e.at);
        e.fields = *fields;
        out.events.push_back(std::move(e));
    }
    return out;
}

template <>
std::optional<EventsAccepted> Parse<EventsAccepted>(const json& body, Error& error) {
    EventsAccepted out;
    ObjectReader r(body, "accepted", error);
    r.Expect({"accepted"});
    if (r.Integer("accepted", out.accepted) && r.Finish()) {
        return out;
    }
    return std::nullopt;
}

template <>
std::optional<EventsDeleted> Parse<EventsDeleted>(const json& body, Error& error) {
    EventsDeleted out;
    ObjectReader r(body, "deletion", error);
    r.Expect({"receipt", "deleted", "deleted_at"});
    if (r.String("receipt", out.receipt) && r.Integer("deleted", out.deleted) &&
        r.Time("deleted_at", out.deletedAt) && r.Finish()) {
        return out;
    }
    return std::nullopt;
}

// The three values are taken as text; what they say is not checked.
template <>
std::optional<Health> Parse<Health>(const json& body, Error& error) {
    Health out;
    ObjectReader r(body, "health", error);
    r.Expect({"status", "store", "version"});
    if (r.String("status", out.status) && r.String("store", out.store) && r.String("version", out.version) &&
        r.Finish()) {
        return out;
    }
    return std::nullopt;
}

json ToJson(const ErrorBody& body) {
    // nlohmann turns a list of pairs that each start with a string into an object. The double
    // braces matter: single braces around one pair would make an array.
    return {{"error", {{"code", CodeName(body.error.code)}, {"message", body.error.message}}}};
}

std::string ErrorText(const Error& error) {
    return ToJson(ErrorBody{error}).dump();
}

namespace {

// A JSON string as nlohmann's dump writes it (UTF-8 kept, control characters escaped).
void AppendString(std::string& out, std::string_view text) {
    out.push_back('"');
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            // The cast matters where char is signed: the bytes of multi-byte UTF-8 characters
            // would be negative, pass for control characters and be escaped. With it they are
            // copied as they are.
            if (static_cast<unsigned char>(c) < 0x20) {
                // An escape is six characters, so with the terminator it needs seven bytes.
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x",
                              static_cast<unsigned>(static_cast<unsigned char>(c)));
                out += escaped;
            } else {
                out.push_back(c);
            }
        }
    }
    out.push_back('"');
}

// The members in the order dump writes them: sorted by name.
void AppendRow(std::string& out, const BoardRow& row) {
    // Writes the same members as ToJson does for a row, so a new one goes into both, here at its
    // place in the alphabet.
    out += "{\"name\":";
    AppendString(out, row.name);
    out += ",\"rank\":";
    out += std::to_string(row.rank);
    out += ",\"reached_at\":";
    AppendString(out, row.reachedAt);
    out += ",\"score\":";
    out += std::to_string(row.score);
    out += row.verified ? ",\"verified\":true}" : ",\"verified\":false}";
}

void AppendRows(std::string& out, const std::vector<BoardRow>& rows) {
    out.push_back('[');
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) {
            out.push_back(',');
        }
        AppendRow(out, rows[i]);
    }
    out.push_back(']');
}

} // namespace

// For valid UTF-8 this gives the same text as ToJson(b).dump() without building the tree first.
// nlohmann's json keeps members sorted by name, hence the order around, board, me, span, top,
// total.
std::string BoardText(const Board& b) {
    std::string out;
    // An estimate that saves reallocations, not a limit: 10 top rows and 5 around give 128 + 96 *
    // 16 = 1664 bytes.
    out.reserve(128 + 96 * (b.top.size() + b.around.size() + 1));
    out += "{\"around\":";
    AppendRows(out, b.around);
    out += ",\"board\":";
    AppendString(out, b.board);
    out += ",\"me\":";
    if (b.me) {
        AppendRow(out, *b.me);
    } else {
        out += "null";
    }
    out += ",\"span\":";
    AppendString(out, SpanName(b.span));
    out += ",\"top\":";
    AppendRows(out, b.top);
    out += ",\"total\":";
    out += std::to_string(b.total);
    out.push_back('}');
    return out;
}

// A member written here needs its name in the Expect list of the matching Parse, which otherwise
// refuses the body.
json ToJson(const PlayerCreated& b) {
    return {{"player", b.player}, {"token", b.token}, {"name", b.name}};
}
json ToJson(const PlayerMe& b) {
    return {{"player", b.player}, {"name", b.name}, {"created", b.created}};
}
json ToJson(const PlayerDeleted& b) {
    return {{"receipt", b.receipt}, {"deleted_at", b.deletedAt}};
}

json ToJson(const SubmitScore& b) {
    json out = {{"score", b.score}, {"key", b.key}};
    // Left out when unset, because the parser refuses a null replay.
    if (b.replay) {
        out["replay"] = *b.replay;
    }
    return out;
}

json ToJson(const SubmitScoreResult& b) {
    return {{"best", b.best},
            {"improved", b.improved},
            {"all", {{"rank", b.all.rank}, {"of", b.all.of}}},
            {"week", {{"rank", b.week.rank}, {"of", b.week.of}}}};
}

json ToJson(const BoardRow& row) {
    return {{"rank", row.rank},
            {"name", row.name},
            {"score", row.score},
            {"reached_at", row.reachedAt},
            {"verified", row.verified}};
}

json ToJson(const Board& b) {
    // Starts as an array so that a board without rows gives [] and not null, which ReadRows would
    // refuse.
    json top = json::array();
    for (const BoardRow& row : b.top) {
        top.push_back(ToJson(row));
    }
    json around = json::array();
    for (const BoardRow& row : b.around) {
        around.push_back(ToJson(row));
    }
    // `me` is written even without a row, as null, because the parser requires the member.
    return {
        {"board", b.board},      {"span", SpanName(b.span)},    {"total", b.total},
        {"top", std::move(top)}, {"around", std::move(around)}, {"me", b.me ? ToJson(*b.me) : json(nullptr)}};
}

json ToJson(const UnlockAchievement& b) {
    return {{"key", b.key}};
}
json ToJson(const UnlockResult& b) {
    return {{"newly", b.newly}, {"unlocked_at", b.unlockedAt}};
}

// Unset values go out as null. Both branches of each conditional are wrapped in json because they
// need a common type.
json ToJson(const AchievementState& a) {
    return {{"id", a.id},
            {"name", a.name},
            {"description", a.description},
            {"players_percent", a.playersPercent},
            {"unlocked", a.unlocked ? json(*a.unlocked) : json(nullptr)},
            {"unlocked_at", a.unlockedAt ? json(*a.unlockedAt) : json(nullptr)}};
}

json ToJson(const AchievementList& b) {
    // Made an array at once, so that an empty list is still one; the parser accepts nothing else.
    json out = json::array();
    for (const AchievementState& a : b.achievements) {
        out.push_back(ToJson(a));
    }
    return out;
}

json ToJson(const Event& e) {
    // Only the text `at` is sent. atMillis is derived from it on reading, and the parser would
    // refuse it as an unknown field.
    return {{"name", e.name}, {"at", e.at}, {"fields", e.fields}};
}

json ToJson(const PostEvents& b) {
    json events = json::array();
    for (const Event& e : b.events) {
        events.push_back(ToJson(e));
    }
    return {{"analytics_id", b.analyticsId}, {"events", std::move(events)}};
}

json ToJson(const EventsAccepted& b) {
    return {{"accepted", b.accepted}};
}

json ToJson(const EventsDeleted& b) {
    return {{"receipt", b.receipt}, {"deleted", b.deleted}, {"deleted_at", b.deletedAt}};
}

json ToJson(const Health& b) {
    // An empty text is sent as an empty string, not left out, because the parser requires all
    // three members.
    return {{"status", b.status}, {"store", b.store}, {"version", b.version}};
}

} // namespace bl::wire
