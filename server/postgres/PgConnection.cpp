/*
 * Turns libpq calls into owned results and classified failures. Open yields a connection; single
 * statements go through ExecParams or ExecPrepared and hand their raw result to Finish, while
 * Pipeline and ExecScript inspect theirs directly. A statement that fails on any of these paths
 * reaches Classify, which maps the SQLSTATE and the connection's state to the failure kind callers
 * act on. The map of prepared statements is valid for one session only, so Reconnect empties it.
 */
#include "server/postgres/PgConnection.h"

#include <charconv>
#include <cstring>

namespace bl::server::pg {
namespace {

// Connection-level settings: bounded connects and a bound on how long a dead peer can hold a call.
constexpr const char* kKeywords[] = {"dbname",           "connect_timeout",
                                     "application_name", "keepalives",
                                     "keepalives_idle",  "keepalives_interval",
                                     "keepalives_count", "tcp_user_timeout",
                                     "options",          nullptr};

// The server's notices (a table that already exists, a connection it is closing) are not ours to print.
void IgnoreNotice(void*, const char*) {}

// libpq's messages span lines; a log line is one line.
std::string OneLine(std::string text) {
    // Line breaks become spaces first, so the trimming and squeezing below treat them as such:
    // "a\n\tb\n" turns into "a  b ", then "a  b", then "a b".
    for (char& c : text) {
        if (c == '\n' || c == '\t') {
            c = ' ';
        }
    }
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    std::string squeezed;
    for (const char c : text) {
        if (c != ' ' || squeezed.empty() || squeezed.back() != ' ') {
            squeezed += c;
        }
    }
    return squeezed;
}

// Classes 08 and 53 match by prefix, so 53300 counts, but class 57 only by these three codes:
// 57014, a cancelled query, leaves the connection usable and is not unreachable.
bool IsUnreachableState(std::string_view state) {
    // 08: connection exception; 57P01..03: shut down or starting; 53: out of resources (connections).
    return state.starts_with("08") || state == "57P01" || state == "57P02" || state == "57P03" ||
           state.starts_with("53");
}

} // namespace

// libpq gives the count as text, "3" for an insert of three rows, and an empty string for commands
// that have none; from_chars then leaves the 0.
int64_t PgResult::Affected() const {
    const char* text = PQcmdTuples(_result.get());
    int64_t value = 0;
    std::from_chars(text, text + std::strlen(text), value);
    return value;
}

// The view points into the PGresult, so it must not outlive this PgResult. A NULL reads as empty
// text, the same as an empty string.
std::string_view PgResult::Text(int row, int column) const {
    return {PQgetvalue(_result.get(), row, column),
            static_cast<std::size_t>(PQgetlength(_result.get(), row, column))};
}

// Parsing stops at the first character that is not part of an integer, so "12.5" gives 12; text
// that doesn't start with a number, or overflows, gives 0.
int64_t PgResult::Int(int row, int column) const {
    const std::string_view text = Text(row, column);
    int64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

std::unique_ptr<PgConnection> PgConnection::Open(const std::string& url, PgStatus& status,
                                                 int timeoutSeconds) {
    const std::string timeout = std::to_string(timeoutSeconds);
    const std::string userTimeout = std::to_string(timeoutSeconds * 1000);
    // Matched to kKeywords by position: both arrays must change together and end in nullptr.
    // tcp_user_timeout is in milliseconds, so a timeout of 5 seconds is passed as "5000".
    const char* values[] = {url.c_str(),
                            timeout.c_str(),
                            "bottleline-server",
                            "1",
                            "5",
                            "2",
                            "2",
                            userTimeout.c_str(),
                            "-c client_min_messages=error",
                            nullptr};
    // The 1 lets dbname hold a whole URL. As dbname comes first, the settings after it override
    // the same ones in the URL.
    PGconn* conn = PQconnectdbParams(kKeywords, values, 1);
    if (conn == nullptr) {
        status = {PgFailure::Unreachable, "", "out of memory"};
        return nullptr;
    }
    if (PQstatus(conn) != CONNECTION_OK) {
        const std::string message = OneLine(PQerrorMessage(conn));
        // A URL libpq cannot read never reaches the network.
        const bool malformed =
            message.find("invalid") != std::string::npos && message.find("connection") == std::string::npos;
        status = {malformed ? PgFailure::Other : PgFailure::Unreachable, "", message};
        // Even a failed connection has to be finished to free it; the message was copied above
        // because it lives inside conn.
        PQfinish(conn);
        return nullptr;
    }
    PQsetNoticeProcessor(conn, &IgnoreNotice, nullptr);
    status = {};
    return std::unique_ptr<PgConnection>(new PgConnection(conn));
}

PgConnection::~PgConnection() {
    PQfinish(_conn);
}

// Without a result the text comes from the connection. The broken connection is tested first, so a
// statement lost with it never reports Retry or Duplicate, whatever its SQLSTATE.
void PgConnection::Classify(PgStatus& status, const PGresult* result) const {
    const char* state = result != nullptr ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    status.sqlState = state != nullptr ? state : "";
    status.message = OneLine(result != nullptr ? PQresultErrorMessage(result) : PQerrorMessage(_conn));
    if (PQstatus(_conn) != CONNECTION_OK || status.sqlState.empty() || IsUnreachableState(status.sqlState)) {
        status.failure = PgFailure::Unreachable;
    } else if (status.sqlState == "40001" || status.sqlState == "40P01") {
        status.failure = PgFailure::Retry;
    } else if (status.sqlState == "23505") {
        status.failure = PgFailure::Duplicate;
    } else {
        status.failure = PgFailure::Other;
    }
}

std::optional<PgResult> PgConnection::ExecParams(PgStatus& status, std::string_view sql,
                                                 const PgParam* params, int count) {
    // These pointers borrow from `params`, which must live until the call returns; a nullptr entry
    // is sent as SQL NULL.
    std::vector<const char*> values(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        values[static_cast<std::size_t>(i)] = params[i].Data();
    }
    // libpq needs a terminated string, which a string_view does not promise.
    const std::string text(sql);
    return Finish(status,
                  PQexecParams(_conn, text.c_str(), count, nullptr, values.data(), nullptr, nullptr, 0));
}

std::optional<PgResult> PgConnection::ExecPrepared(PgStatus& status, const char* sql, const PgParam* params,
                                                   int count) {
    // Looks up the pointer, not the characters: equal SQL at two addresses is prepared twice, and
    // a reused buffer would run the old statement.
    auto it = _prepared.find(sql);
    if (it == _prepared.end()) {
        // Names run s0, s1, and so on; entries are never removed singly, so the size is always a
        // free name. A failed prepare is not recorded, and the next call tries again.
        const std::string name = "s" + std::to_string(_prepared.size());
        if (!Finish(status, PQprepare(_conn, name.c_str(), sql, count, nullptr))) {
            return std::nullopt;
        }
        it = _prepared.emplace(sql, name).first;
    }
    std::vector<const char*> values(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        values[static_cast<std::size_t>(i)] = params[i].Data();
    }
    return Finish(status,
                  PQexecPrepared(_conn, it->second.c_str(), count, values.data(), nullptr, nullptr, 0));
}

// Takes ownership of `raw`: a success moves it into the PgResult, a failure clears it, but only
// after Classify has read its error fields.
std::optional<PgResult> PgConnection::Finish(PgStatus& status, PGresult* raw) {
    const ExecStatusType type = raw != nullptr ? PQresultStatus(raw) : PGRES_FATAL_ERROR;
    if (type == PGRES_COMMAND_OK || type == PGRES_TUPLES_OK) {
        status = {};
        return PgResult(raw);
    }
    Classify(status, raw);
    PQclear(raw);
    return std::nullopt;
}

std::optional<std::vector<PgResult>>
PgConnection::Pipeline(PgStatus& status, const std::vector<PgStatement>& statements, std::size_t& failedAt) {
    failedAt = 0;
    if (PQenterPipelineMode(_conn) != 1) {
        Classify(status, nullptr);
        return std::nullopt;
    }
    bool sent = true;
    std::vector<const char*> values;
    for (const PgStatement& statement : statements) {
        // The array can be reused per statement because libpq copies the values into its send
        // buffer.
        values.clear();
        for (const PgParam& param : statement.params) {
            values.push_back(param.Data());
        }
        if (PQsendQueryParams(_conn, statement.sql, static_cast<int>(values.size()), nullptr, values.data(),
                              nullptr, nullptr, 0) != 1) {
            sent = false;
            break;
        }
    }
    // The sync flushes what is queued and marks where the server resumes after an error.
    if (!sent || PQpipelineSync(_conn) != 1) {
        Classify(status, nullptr);
        PQexitPipelineMode(_conn);
        return std::nullopt;
    }
    // Each statement answers one result and then nullptr; the sync answers PGRES_PIPELINE_SYNC. After a
    // failure, the statements that follow answer PGRES_PIPELINE_ABORTED.
    std::vector<PgResult> results;
    bool failed = false;
    // With three statements of which the second fails, the first result is kept, failedAt becomes
    // 1 with that status, and the third's aborted answer is cleared without overwriting either.
    for (std::size_t i = 0; i < statements.size(); ++i) {
        PGresult* raw = PQgetResult(_conn);
        if (raw == nullptr) {
            // The connection broke: nothing more will come.
            if (!failed) {
                failed = true;
                failedAt = i;
                Classify(status, nullptr);
            }
            break;
        }
        const ExecStatusType type = PQresultStatus(raw);
        if (!failed && (type == PGRES_COMMAND_OK || type == PGRES_TUPLES_OK)) {
            results.emplace_back(raw);
        } else {
            if (!failed) {
                failed = true;
                failedAt = i;
                Classify(status, raw);
            }
            PQclear(raw);
        }
        PQclear(PQgetResult(_conn)); // the nullptr that ends this statement's answer
    }
    // The sync's answer must be read before leaving: libpq refuses to exit pipeline mode while
    // results are pending.
    if (Healthy()) {
        PGresult* sync = PQgetResult(_conn);
        PQclear(sync);
    }
    PQexitPipelineMode(_conn);
    if (failed) {
        return std::nullopt;
    }
    status = {};
    return results;
}

bool PgConnection::ExecScript(PgStatus& status, const char* sql) {
    // PQexec accepts several statements in one string, unlike PQexecParams, and returns the last
    // one's result, or the error that stopped the script.
    PGresult* raw = PQexec(_conn, sql);
    const ExecStatusType type = raw != nullptr ? PQresultStatus(raw) : PGRES_FATAL_ERROR;
    if (type == PGRES_COMMAND_OK || type == PGRES_TUPLES_OK) {
        status = {};
        PQclear(raw);
        return true;
    }
    Classify(status, raw);
    PQclear(raw);
    return false;
}

std::string PgConnection::ErrorMessage() const {
    return OneLine(PQerrorMessage(_conn));
}

// Reports the state libpq last saw, without asking the server; a dead peer shows only after a call
// fails.
bool PgConnection::Healthy() const {
    return PQstatus(_conn) == CONNECTION_OK;
}

bool PgConnection::Reconnect() {
    // A new session has none of the old one's prepared statements.
    _prepared.clear();
    // Reopens with the original parameters in the same PGconn, so `_conn` stays valid. LISTEN
    // registrations end with the old session and must be issued again.
    PQreset(_conn);
    return Healthy();
}

int PgConnection::Socket() const {
    return Healthy() ? PQsocket(_conn) : -1;
}

// Appends to `out` without clearing it. PQconsumeInput only reads what has arrived, so no
// notification simply means nothing is added.
bool PgConnection::Drain(std::vector<PgNotification>& out) {
    if (PQconsumeInput(_conn) == 0) {
        return false;
    }
    while (PGnotify* note = PQnotifies(_conn)) {
        out.push_back({note->relname, note->extra});
        PQfreemem(note);
    }
    return Healthy();
}

// The result includes the surrounding double quotes, with inner ones doubled; it is empty when
// libpq cannot quote the name.
std::string QuoteIdentifier(PGconn* conn, std::string_view name) {
    char* quoted = PQescapeIdentifier(conn, name.data(), name.size());
    if (quoted == nullptr) {
        return {};
    }
    std::string text = quoted;
    PQfreemem(quoted);
    return text;
}

} // namespace bl::server::pg
