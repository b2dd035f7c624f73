#pragma once
// One connection to PostgreSQL through libpq, and the results of its statements. Statements take their
// values as parameters ($1, $2, ...) sent apart from the SQL text, so nothing a client sends ever becomes
// part of a statement; the SQL text is always a constant of ours.
//
//     PgStatus status;
//     std::optional<PgResult> rows = connection.Exec(status, "SELECT name FROM players WHERE id = $1", id);
//     if (!rows) return status.Unreachable() ? Unavailable() : Fault(status.message);
//
// A connection is used by one thread at a time. Nothing throws.

#include <cstdint>
#include <libpq-fe.h>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace bl::server::pg {

/// How a statement failed: the database could not be reached (the caller answers 503 and may reconnect),
/// two transactions collided (serialization failure or deadlock: run the transaction again), a unique
/// key already exists, or anything else (a fault of ours, logged).
enum class PgFailure { None, Unreachable, Retry, Duplicate, Other };

struct PgStatus {
    PgFailure failure = PgFailure::None;
    std::string sqlState; // five characters, empty when the server never answered
    std::string message;

    bool Ok() const { return failure == PgFailure::None; }
    bool Unreachable() const { return failure == PgFailure::Unreachable; }
};

/// The rows of one statement's answer, as text (libpq's text format).
class PgResult {
public:
    explicit PgResult(PGresult* result) : _result(result, &PQclear) {}

    int Rows() const { return PQntuples(_result.get()); }
    int Columns() const { return PQnfields(_result.get()); }
    /// Rows changed by an INSERT, UPDATE or DELETE.
    int64_t Affected() const;
    bool IsNull(int row, int column) const { return PQgetisnull(_result.get(), row, column) != 0; }
    std::string_view Text(int row, int column) const;
    /// The value as an integer; 0 for NULL (callers check IsNull where NULL means something).
    int64_t Int(int row, int column) const;
    /// PostgreSQL's booleans read back as "t" and "f".
    bool Bool(int row, int column) const { return Text(row, column) == "t"; }

private:
    std::unique_ptr<PGresult, void (*)(PGresult*)> _result;
};

/// A NOTIFY that reached a connection that LISTENs.
struct PgNotification {
    std::string channel;
    std::string payload;
};

/// A statement parameter: text, or SQL NULL.
class PgParam {
public:
    PgParam(std::nullopt_t) : _null(true) {}
    PgParam(std::string_view text) : _text(text) {}
    PgParam(const std::string& text) : _text(text) {}
    PgParam(const char* text) : _text(text) {}
    PgParam(int64_t value) : _text(std::to_string(value)) {}
    PgParam(int value) : _text(std::to_string(value)) {}
    PgParam(bool value) : _text(value ? "t" : "f") {}
    template <typename T>
    PgParam(const std::optional<T>& value) : PgParam(value ? PgParam(*value) : PgParam(std::nullopt)) {}

    const char* Data() const { return _null ? nullptr : _text.c_str(); }

private:
    std::string _text;
    bool _null = false;
};

/// One statement of a pipeline: constant SQL of ours and its parameters.
struct PgStatement {
    const char* sql;
    std::vector<PgParam> params;
};

class PgConnection {
public:
    /// Connects to `url` (postgresql://user@host:port/db?...), waiting at most `timeoutSeconds`; on
    /// failure returns nullptr and fills `status` (Unreachable, or Other for a malformed URL).
    static std::unique_ptr<PgConnection> Open(const std::string& url, PgStatus& status,
                                              int timeoutSeconds = 5);

    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    /// Runs one statement with its parameters. nullopt on failure, with `status` saying why.
    template <typename... Params>
    std::optional<PgResult> Exec(PgStatus& status, std::string_view sql, const Params&... params) {
        const PgParam values[] = {PgParam(params)..., PgParam(std::nullopt)};
        return ExecParams(status, sql, values, sizeof...(Params));
    }
    std::optional<PgResult> ExecParams(PgStatus& status, std::string_view sql, const PgParam* params,
                                       int count);
    /// As Exec, for a statement run often: `sql` is a string literal (its address names it), prepared on
    /// this connection the first time and reused after.
    template <typename... Params>
    std::optional<PgResult> Prepared(PgStatus& status, const char* sql, const Params&... params) {
        const PgParam values[] = {PgParam(params)..., PgParam(std::nullopt)};
        return ExecPrepared(status, sql, values, sizeof...(Params));
    }
    std::optional<PgResult> ExecPrepared(PgStatus& status, const char* sql, const PgParam* params, int count);
    /// Sends `statements` together and then reads their answers (libpq's pipeline mode): one round trip
    /// for all of them. Their results in order, or nullopt with `status` for the first that failed and
    /// `failedAt` its index; the statements after it are not run.
    std::optional<std::vector<PgResult>>
    Pipeline(PgStatus& status, const std::vector<PgStatement>& statements, std::size_t& failedAt);
    /// Runs constant SQL that may hold several statements (the schema's migrations); no parameters.
    bool ExecScript(PgStatus& status, const char* sql);

    /// False once the connection is broken; Reconnect() then tries again, once, within the timeout.
    bool Healthy() const;
    bool Reconnect();

    /// The socket to wait on for notifications; -1 when broken.
    int Socket() const;
    /// Reads what has arrived on the socket and returns the notifications received so far. False when
    /// the connection broke meanwhile.
    bool Drain(std::vector<PgNotification>& out);

    /// libpq's last message for this connection, on one line.
    std::string ErrorMessage() const;

    PGconn* Raw() { return _conn; }

private:
    explicit PgConnection(PGconn* conn) : _conn(conn) {}
    void Classify(PgStatus& status, const PGresult* result) const;
    std::optional<PgResult> Finish(PgStatus& status, PGresult* raw);

    PGconn* _conn;
    std::unordered_map<const char*, std::string> _prepared; // statement text → its name here
};

/// Quotes a channel name for LISTEN, the one statement here that takes no parameters; `name` is always one
/// of our constants.
std::string QuoteIdentifier(PGconn* conn, std::string_view name);

} // namespace bl::server::pg
