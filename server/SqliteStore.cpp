/*
 * Keeps players, scores, unlocks and events in a SQLite database, with one writing connection and
 * a pool of read-only ones. A public write becomes a job on _queue, and RunBatch runs a whole
 * batch of jobs in one transaction. Reads run at once on the caller's thread with a borrowed
 * connection. Jobs tell _listener of changes while the transaction is still open, and RunBatch
 * asks it to resync if any of them is undone. Start brings the schema up to date before the queue
 * starts, and Stop ends the queue before the connections close.
 */
#include "server/SqliteStore.h"

#include "engine/services/wire/Wire.h"

#include <array>
#include <cassert>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sqlite3.h>
#include <stdexcept>

namespace bl::server {
namespace {

// Each entry moves the schema one version on; a database records its version in user_version, and
// Start runs the entries it has not yet seen, in order, each in its own transaction.
constexpr std::array<const char*, 2> kMigrations{
    R"sql(
CREATE TABLE players (
    key        INTEGER PRIMARY KEY AUTOINCREMENT,
    id         TEXT    NOT NULL UNIQUE,
    name       TEXT    NOT NULL,
    token_hash BLOB    NOT NULL UNIQUE,
    created    INTEGER NOT NULL
);
CREATE TABLE bests (
    player       INTEGER NOT NULL,
    board        TEXT    NOT NULL,
    all_score    INTEGER NOT NULL,
    all_reached  INTEGER NOT NULL,
    week_score   INTEGER NOT NULL,
    week_reached INTEGER NOT NULL,
    week_start   INTEGER NOT NULL,
    PRIMARY KEY (player, board)
) WITHOUT ROWID;
CREATE TABLE submissions (
    player    INTEGER NOT NULL,
    board     TEXT    NOT NULL,
    key       TEXT    NOT NULL,
    score     INTEGER NOT NULL,
    replay    TEXT,
    at        INTEGER NOT NULL,
    best      INTEGER NOT NULL,
    improved  INTEGER NOT NULL,
    all_rank  INTEGER NOT NULL,
    all_of    INTEGER NOT NULL,
    week_rank INTEGER NOT NULL,
    week_of   INTEGER NOT NULL,
    PRIMARY KEY (player, board, key)
) WITHOUT ROWID;
CREATE TABLE unlocks (
    player      INTEGER NOT NULL,
    achievement TEXT    NOT NULL,
    unlocked_at INTEGER NOT NULL,
    PRIMARY KEY (player, achievement)
) WITHOUT ROWID;
CREATE TABLE events (
    id           INTEGER PRIMARY KEY,
    analytics_id TEXT    NOT NULL,
    name         TEXT    NOT NULL,
    at           INTEGER NOT NULL,
    fields       TEXT    NOT NULL,
    received     INTEGER NOT NULL
);
CREATE INDEX events_by_analytics_id ON events (analytics_id);
CREATE INDEX events_by_name ON events (name);
CREATE TABLE deletions (
    receipt    TEXT    PRIMARY KEY,
    kind       TEXT    NOT NULL,
    deleted_at INTEGER NOT NULL
);
)sql",
    // Bests proven by a replay the server re-simulated; only those are ranked. Bests kept before replays
    // came with submissions had no proof, so they stay unverified until their player sends one.
    R"sql(
ALTER TABLE bests ADD COLUMN all_verified INTEGER NOT NULL DEFAULT 0;
ALTER TABLE bests ADD COLUMN week_verified INTEGER NOT NULL DEFAULT 0;
ALTER TABLE submissions ADD COLUMN verified INTEGER NOT NULL DEFAULT 0;
)sql",
};

// A failed SQLite call inside this file; turned into a StoreFault at the edge of every job and read.
struct SqlError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

} // namespace

// One database connection and its prepared statements, used by one thread at a time.
class SqliteStore::Connection {
public:
    // Owns one prepared statement. Parameters count from 1 and columns from 0, as in SQLite. Binds
    // return the statement so that calls can be chained, and any failure is thrown as SqlError.
    class Statement {
    public:
        Statement(sqlite3* db, const char* sql) : _db(db) {
            // The flag tells SQLite that the statement will be kept and reused. When preparing
            // fails, _stmt stays null, so nothing leaks although the destructor does not run.
            if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &_stmt, nullptr) != SQLITE_OK) {
                throw SqlError(std::string("prepare: ") + sqlite3_errmsg(db));
            }
        }
        ~Statement() { sqlite3_finalize(_stmt); }
        Statement(const Statement&) = delete;
        Statement& operator=(const Statement&) = delete;

        Statement& Bind(int index, int64_t value) {
            Check(sqlite3_bind_int64(_stmt, index, value));
            return *this;
        }
        // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's string may be gone before
        // Step. The length is passed, so the view needs no closing NUL.
        Statement& Bind(int index, std::string_view text) {
            Check(sqlite3_bind_text(_stmt, index, text.data(), static_cast<int>(text.size()),
                                    SQLITE_TRANSIENT));
            return *this;
        }
        // SQLite never finds a blob equal to a text value, so a token hash must be bound this way
        // both when it is stored and when it is looked up.
        Statement& BindBlob(int index, std::string_view bytes) {
            Check(sqlite3_bind_blob(_stmt, index, bytes.data(), static_cast<int>(bytes.size()),
                                    SQLITE_TRANSIENT));
            return *this;
        }
        Statement& BindNull(int index) {
            Check(sqlite3_bind_null(_stmt, index));
            return *this;
        }
        /// True for a row, false when done.
        bool Step() {
            const int rc = sqlite3_step(_stmt);
            if (rc == SQLITE_ROW) {
                return true;
            }
            if (rc == SQLITE_DONE) {
                return false;
            }
            // A database still locked after the busy timeout ends here too.
            throw SqlError(std::string("step: ") + sqlite3_errmsg(_db));
        }
        void Run() {
            while (Step()) {
            }
        }
        int64_t Int(int column) const { return sqlite3_column_int64(_stmt, column); }
        std::string Text(int column) const {
            // The text must be fetched before its length: fetching may convert the value, and
            // sqlite3_column_bytes then tells the converted size. A NULL column gives an empty
            // string, as it gives 0 in Int.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(_stmt, column));
            return text == nullptr
                       ? std::string()
                       : std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(_stmt, column)));
        }
        // Points into SQLite's own memory without a copy, so the view is valid only until the
        // statement steps again or is reset. Use Text for anything kept longer.
        std::string_view View(int column) const {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(_stmt, column));
            return text == nullptr ? std::string_view()
                                   : std::string_view(
                                         text, static_cast<std::size_t>(sqlite3_column_bytes(_stmt, column)));
        }
        void Reset() {
            // The result is ignored because sqlite3_reset only repeats the error of the last step,
            // which Step has already thrown.
            sqlite3_reset(_stmt);
            sqlite3_clear_bindings(_stmt);
        }

    private:
        void Check(int rc) const {
            if (rc != SQLITE_OK) {
                throw SqlError(std::string("bind: ") + sqlite3_errmsg(_db));
            }
        }
        sqlite3* _db;
        sqlite3_stmt* _stmt = nullptr;
    };

    // A statement of the cache, reset on scope exit so that the next user finds it fresh.
    class Use {
    public:
        explicit Use(Statement& statement) : _statement(statement) {}
        // In a chain such as Prepared(...)->Bind(...).Run() the temporary Use lives to the end of
        // the full expression, so the reset comes after Run. Two live Uses of the same SQL would
        // share one statement and disturb each other.
        ~Use() { _statement.Reset(); }
        Statement* operator->() { return &_statement; }

    private:
        Statement& _statement;
    };

    // Without SQLite's own mutex a connection must never be used by two threads at once; _writer
    // and the reader pool are kept with that in mind. A read-only open does not create a missing
    // file.
    static std::unique_ptr<Connection> Open(const std::string& path, bool readOnly, std::string& why) {
        sqlite3* db = nullptr;
        const int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
                          SQLITE_OPEN_NOMUTEX;
        if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
            // SQLite usually gives a handle even when opening fails. The message is read from it
            // before it is closed, and closing a null handle does nothing.
            why = "cannot open " + path + ": " + (db != nullptr ? sqlite3_errmsg(db) : "out of memory");
            sqlite3_close(db);
            return nullptr;
        }
        // Waits up to five seconds for another connection's lock before a call fails as busy.
        sqlite3_busy_timeout(db, 5000);
        return std::unique_ptr<Connection>(new Connection(db));
    }

    ~Connection() {
        // The statements must go first: sqlite3_close refuses to close a connection that still has
        // some, and members would be destroyed only after this body.
        _statements.clear();
        sqlite3_close(_db);
    }

    sqlite3* Db() const { return _db; }

    // Runs every statement in `sql`, which the migrations need. SQLite allocates the message, so
    // it is copied and freed before the throw.
    void Exec(const char* sql) {
        char* message = nullptr;
        if (sqlite3_exec(_db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
            std::string text = message != nullptr ? message : sqlite3_errmsg(_db);
            sqlite3_free(message);
            throw SqlError(text);
        }
    }

    /// The cached statement for `sql`, a string literal (its address is the key).
    Use Prepared(const char* sql) {
        // The pointer is looked up, not the text, so a string built at run time must not be
        // passed: its address may later hold other SQL. Such text goes through Exec instead. The
        // same literal at two addresses merely makes two statements.
        auto it = _statements.find(sql);
        if (it == _statements.end()) {
            it = _statements.emplace(sql, std::make_unique<Statement>(_db, sql)).first;
        }
        return Use(*it->second);
    }

    // Counts the rows of the latest insert, update or delete on this connection, so it must be
    // read before the next write.
    int64_t Changes() const { return sqlite3_changes64(_db); }
    int64_t LastRowId() const { return sqlite3_last_insert_rowid(_db); }

private:
    explicit Connection(sqlite3* db) : _db(db) {}
    sqlite3* _db;
    std::map<const void*, std::unique_ptr<Statement>> _statements;
};

using Connection = SqliteStore::Connection;

// Opens nothing; the database is first touched in Start.
SqliteStore::SqliteStore(std::string path) : _path(std::move(path)), _queue(kMaxBatch, kMaxQueued) {}

SqliteStore::~SqliteStore() {
    Stop();
}

int SqliteStore::SchemaVersion() {
    // The version is the number of migrations, so new entries go at the end and old ones stay as
    // they are: a database at version 2 has run entries 0 and 1 and will not run them again.
    return static_cast<int>(kMigrations.size());
}

bool SqliteStore::Start(std::string& why) {
    assert(!_running);
    // The folder of a new database is made, as for the default one in the user's data folder.
    const std::filesystem::path folder = std::filesystem::path(_path).parent_path();
    std::error_code folderError;
    // A bare file name has no parent folder, and nothing is made for it.
    if (!folder.empty() && !std::filesystem::exists(folder, folderError)) {
        std::filesystem::create_directories(folder, folderError);
        if (folderError) {
            why = "cannot make the folder " + folder.string() + ": " + folderError.message();
            return false;
        }
    }
    _writer = Connection::Open(_path, false, why);
    if (!_writer) {
        return false;
    }
    try {
        // With a write-ahead log the readers go on while a batch is being written. The mode is
        // stored in the file, so read-only connections need not set it.
        _writer->Exec("PRAGMA journal_mode=WAL");
        // A commit is on disk, WAL included, before its completion runs.
        _writer->Exec("PRAGMA synchronous=FULL");
        int version = 0;
        {
            // The inner scope resets the statement before the migrations begin, so no
            // half-finished read stays open. A new database reports 0.
            Connection::Use pragma = _writer->Prepared("PRAGMA user_version");
            if (pragma->Step()) {
                version = static_cast<int>(pragma->Int(0));
            }
        }
        // This code does not know a newer schema, so it leaves the database alone rather than
        // write to it.
        if (version > SchemaVersion()) {
            why = _path + " has schema version " + std::to_string(version) + ", newer than this server's " +
                  std::to_string(SchemaVersion());
            _writer.reset();
            return false;
        }
        // A database at version 1 runs only entry 1 and ends at version 2; a new one runs both.
        for (int v = version; v < SchemaVersion(); ++v) {
            _writer->Exec("BEGIN IMMEDIATE");
            try {
                _writer->Exec(kMigrations[static_cast<std::size_t>(v)]);
                const std::string bump = "PRAGMA user_version=" + std::to_string(v + 1);
                _writer->Exec(bump.c_str());
                _writer->Exec("COMMIT");
            } catch (const SqlError&) {
                _writer->Exec("ROLLBACK");
                // Passed on to the outer handler, which fills in `why` and closes the writer.
                // Migrations committed earlier in the loop stay, and the next Start goes on from
                // there.
                throw;
            }
        }
    } catch (const SqlError& error) {
        why = _path + ": " + error.what();
        _writer.reset();
        return false;
    }
    _running = true;
    // From here on _writer is used by RunBatch alone, until Stop has stopped the queue.
    _queue.Start([this](std::vector<Job>& jobs, std::vector<JobFault>& faults) { RunBatch(jobs, faults); },
                 _batchObserver);
    return true;
}

void SqliteStore::Stop() {
    if (!_running) {
        return;
    }
    // The order matters. Batches use _writer, so the queue stops before it is closed. _running is
    // cleared before the pool is emptied, so a reader returned later is closed instead of being
    // put back.
    _queue.Stop();
    _running = false;
    _writer.reset();
    std::lock_guard lock(_readersMutex);
    _readers.clear();
}

void SqliteStore::NoteHealth(bool ok, const std::string& fault) {
    // A fault that repeats is logged once, and its end once.
    const bool wasFaulty = _faulty.exchange(!ok);
    if (!ok && !wasFaulty) {
        std::fprintf(stderr, "bottleline-server: store fault: %s\n", fault.c_str());
    } else if (ok && wasFaulty) {
        std::fprintf(stderr, "bottleline-server: store recovered\n");
    }
}

template <typename T, typename Work>
void SqliteStore::Enqueue(Work work, Completion<T> done) {
    // One slot is shared by both halves of the job: run fills it inside the transaction, and the
    // completion is built around the same slot. It stays empty when `work` throws.
    auto result = std::make_shared<std::optional<T>>();
    Job job;
    job.run = [work = std::move(work), result](Connection& db, bool& reported) mutable {
        *result = work(db, reported);
        // A job has no other way to fail than to throw, so coming this far is success.
        return true;
    };
    job.complete = AnswerOnCommit<T>(result, std::move(done));
    _queue.Push(std::move(job));
}

// One transaction for the batch, each job in its own savepoint: a job that fails is rolled back alone and
// answered with its fault, the others still commit. A failed commit fails the whole batch.
void SqliteStore::RunBatch(std::vector<Job>& batch, std::vector<JobFault>& faults) {
    std::vector<char> ok(batch.size(), 0);
    std::vector<std::string> jobFaults(batch.size());
    // The listener hears of changes before the commit; if any of them is undone, it must reload.
    bool anyReported = false;
    bool undoneReported = false;
    bool committed = false;
    std::string fault;
    try {
        // Takes the write lock at once, so a lock held elsewhere fails the batch before any job
        // has run rather than halfway through.
        _writer->Exec("BEGIN IMMEDIATE");
        for (std::size_t i = 0; i < batch.size(); ++i) {
            _writer->Exec("SAVEPOINT job");
            bool jobReported = false;
            try {
                ok[i] = batch[i].run(*_writer, jobReported) ? 1 : 0;
            } catch (const SqlError& error) {
                // The text is kept for this job's own answer; ok[i] stays 0, which leads to its
                // rollback below.
                jobFaults[i] = error.what();
            }
            anyReported = anyReported || jobReported;
            if (ok[i] != 0) {
                _writer->Exec("RELEASE job");
            } else {
                // ROLLBACK TO undoes the job's changes but leaves the savepoint open. The RELEASE
                // after it removes that too, so the next job's savepoint does not nest inside it.
                _writer->Exec("ROLLBACK TO job");
                _writer->Exec("RELEASE job");
                undoneReported = undoneReported || jobReported;
            }
        }
        _writer->Exec("COMMIT");
        committed = true;
    } catch (const SqlError& error) {
        fault = error.what();
        // Goes past Exec on purpose: SQLite may already have ended the transaction, or BEGIN may
        // have failed, and the error that ROLLBACK then gives must not hide the first one.
        sqlite3_exec(_writer->Db(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
    // Only the batch as a whole counts for health; a job that was rolled back alone does not mark
    // the store faulty.
    NoteHealth(committed, fault);
    // If the second of three jobs reports a change and then throws, the batch commits and
    // undoneReported asks for the reload. If all three succeed but COMMIT fails, each report was
    // wrong, so anyReported decides.
    if (_listener != nullptr && (committed ? undoneReported : anyReported)) {
        _listener->OnResync();
    }
    // `faults` must already have one entry for each job. Every job gets its answer here: an empty
    // entry if it is stored, otherwise the reason.
    for (std::size_t i = 0; i < batch.size(); ++i) {
        if (committed && ok[i] != 0) {
            faults[i].reset();
        } else {
            faults[i] = committed ? "write failed: " + jobFaults[i] : "commit failed: " + fault;
        }
    }
}

void SqliteStore::CreatePlayer(NewPlayer player, Completion<PlayerRecord> done) {
    Enqueue<PlayerRecord>(
        [this, player = std::move(player)](Connection& db, bool& reported) {
            // The id and the token hash are unique in the table, so a clash throws and this job
            // alone is undone.
            db.Prepared("INSERT INTO players (id, name, token_hash, created) VALUES (?, ?, ?, ?)")
                ->Bind(1, player.id)
                .Bind(2, player.name)
                .BindBlob(3, player.tokenHash)
                .Bind(4, player.created)
                .Run();
            // The row id is read right after the insert, before another one can change it.
            // AUTOINCREMENT never hands out a deleted player's key again, so an old key cannot
            // come to mean a new player.
            PlayerRecord record{db.LastRowId(), player.id, player.name, player.created};
            if (_listener != nullptr) {
                // Set before the listener is called, so that RunBatch knows of the report even if
                // the job is undone afterwards.
                reported = true;
                _listener->OnPlayerCreated(record.key, record.name);
            }
            return record;
        },
        std::move(done));
}

void SqliteStore::DeletePlayer(PlayerDeletion deletion, Completion<Done> done) {
    Enqueue<Done>(
        [this, deletion = std::move(deletion)](Connection& db, bool& reported) {
            // The schema has no foreign keys, so each table is cleared by hand, and a new table
            // with player rows needs its own line here. Events are stored under an analytics id
            // and are not touched; DeleteEvents removes those. An unknown key deletes nothing but
            // still records the receipt.
            db.Prepared("DELETE FROM bests WHERE player = ?")->Bind(1, deletion.player).Run();
            db.Prepared("DELETE FROM submissions WHERE player = ?")->Bind(1, deletion.player).Run();
            db.Prepared("DELETE FROM unlocks WHERE player = ?")->Bind(1, deletion.player).Run();
            db.Prepared("DELETE FROM players WHERE key = ?")->Bind(1, deletion.player).Run();
            db.Prepared("INSERT INTO deletions (receipt, kind, deleted_at) VALUES (?, 'player', ?)")
                ->Bind(1, deletion.deletion.receipt)
                .Bind(2, deletion.deletion.deletedAt)
                .Run();
            if (_listener != nullptr) {
                reported = true;
                _listener->OnPlayerDeleted(deletion.player);
            }
            return Done{};
        },
        std::move(done));
}

namespace {

// Whether a submission replaces a best of `score`: a higher score always, an equal one when it proves a
// best that was not yet verified.
bool Replaces(const ScoreWrite& write, int64_t score, bool verified) {
    // With a stored best of 500 not yet verified, a verified 500 replaces it and an unverified 500
    // does not. A 501 replaces it either way.
    return write.score > score || (write.score == score && write.verified && !verified);
}

// Asked inside the job's own transaction, so a deletion that ran earlier, even in the same batch,
// is seen and no rows are written for a player who is gone.
bool PlayerExists(Connection& db, PlayerKey player) {
    Connection::Use exists = db.Prepared("SELECT 1 FROM players WHERE key = ?");
    exists->Bind(1, player);
    return exists->Step();
}

} // namespace

void SqliteStore::SubmitScore(ScoreWrite write, Completion<ScoreOutcome> done) {
    Enqueue<ScoreOutcome>(
        [this, write = std::move(write)](Connection& db, bool& reported) {
            ScoreOutcome outcome;
            {
                // A key already seen for this player and board gets its first answer again:
                // nothing is written and the listener hears nothing. This makes it harmless to
                // send a submission twice, for example when the first answer was lost.
                Connection::Use seen = db.Prepared(
                    "SELECT best, improved, all_rank, all_of, week_rank, week_of FROM submissions "
                    "WHERE player = ? AND board = ? AND key = ?");
                seen->Bind(1, write.player).Bind(2, write.board).Bind(3, write.key);
                if (seen->Step()) {
                    outcome.repeated = true;
                    outcome.best = seen->Int(0);
                    outcome.improved = seen->Int(1) != 0;
                    outcome.ranks = SubmitRanks{seen->Int(2), seen->Int(3), seen->Int(4), seen->Int(5)};
                    return outcome;
                }
            }
            if (!PlayerExists(db, write.player)) {
                outcome.playerGone = true;
                return outcome;
            }
            const Millis weekStart = wire::WeekStart(write.now);
            // Both records start out as if the new score wins. Where the stored best stands, its
            // values are copied back below, because the upsert writes all columns of the row.
            BestRecord all{write.player, write.board, false, write.score, write.now, 0, write.verified};
            BestRecord week{write.player, write.board, true,          write.score,
                            write.now,    weekStart,   write.verified};
            bool allChanged = true;
            bool weekChanged = true;
            {
                Connection::Use current = db.Prepared(
                    "SELECT all_score, all_reached, week_score, week_reached, week_start, all_verified, "
                    "week_verified FROM bests WHERE player = ? AND board = ?");
                current->Bind(1, write.player).Bind(2, write.board);
                if (current->Step()) {
                    if (!Replaces(write, current->Int(0), current->Int(5) != 0)) {
                        allChanged = false;
                        all.score = current->Int(0);
                        all.reachedAt = current->Int(1);
                        all.verified = current->Int(5) != 0;
                    }
                    // A stored weekly best counts only if it belongs to the current week. With 900
                    // stored for an earlier week, a new 300 leaves the all-time best at 900 but
                    // becomes this week's best.
                    if (current->Int(4) == weekStart &&
                        !Replaces(write, current->Int(2), current->Int(6) != 0)) {
                        weekChanged = false;
                        week.score = current->Int(2);
                        week.reachedAt = current->Int(3);
                        week.verified = current->Int(6) != 0;
                    }
                }
            }
            // Both values speak of the all-time best only: in that example best is 900 and
            // improved is false. An equal score that brings the missing proof counts as improved.
            outcome.best = all.score;
            outcome.improved = allChanged;
            if (allChanged || weekChanged) {
                // One row holds both bests, so when only one has changed the other is written back
                // as it was read.
                db.Prepared(
                      "INSERT INTO bests (player, board, all_score, all_reached, week_score, week_reached, "
                      "week_start, all_verified, week_verified) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) "
                      "ON CONFLICT (player, board) DO UPDATE SET "
                      "all_score = excluded.all_score, all_reached = excluded.all_reached, "
                      "week_score = excluded.week_score, week_reached = excluded.week_reached, "
                      "week_start = excluded.week_start, all_verified = excluded.all_verified, "
                      "week_verified = excluded.week_verified")
                    ->Bind(1, write.player)
                    .Bind(2, write.board)
                    .Bind(3, all.score)
                    .Bind(4, all.reachedAt)
                    .Bind(5, week.score)
                    .Bind(6, week.reachedAt)
                    .Bind(7, week.weekStart)
                    .Bind(8, all.verified ? 1 : 0)
                    .Bind(9, week.verified ? 1 : 0)
                    .Run();
                if (_listener != nullptr) {
                    reported = true;
                    if (allChanged) {
                        _listener->OnBestChanged(all);
                    }
                    if (weekChanged) {
                        _listener->OnBestChanged(week);
                    }
                }
            }
            // Runs after the listener has the new bests and before the row is stored, so the ranks
            // go into the row that a repeat of this key will read.
            if (write.rank) {
                outcome.ranks = write.rank(outcome);
            }
            // Stored even when no best changed, since this row is what recognises a repeat.
            Connection::Use insert = db.Prepared(
                "INSERT INTO submissions (player, board, key, score, replay, at, best, improved, all_rank, "
                "all_of, week_rank, week_of, verified) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
            insert->Bind(1, write.player).Bind(2, write.board).Bind(3, write.key).Bind(4, write.score);
            if (write.replay) {
                insert->Bind(5, *write.replay);
            } else {
                // A submission without a replay stores NULL, not an empty text.
                insert->BindNull(5);
            }
            insert->Bind(6, write.now)
                .Bind(7, outcome.best)
                .Bind(8, outcome.improved ? 1 : 0)
                .Bind(9, outcome.ranks.allRank)
                .Bind(10, outcome.ranks.allOf)
                .Bind(11, outcome.ranks.weekRank)
                .Bind(12, outcome.ranks.weekOf)
                .Bind(13, write.verified ? 1 : 0)
                .Run();
            return outcome;
        },
        std::move(done));
}

void SqliteStore::UnlockAchievement(UnlockWrite write, Completion<UnlockOutcome> done) {
    Enqueue<UnlockOutcome>(
        [this, write = std::move(write)](Connection& db, bool& reported) {
            UnlockOutcome outcome;
            if (!PlayerExists(db, write.player)) {
                outcome.playerGone = true;
                return outcome;
            }
            db.Prepared("INSERT INTO unlocks (player, achievement, unlocked_at) VALUES (?, ?, ?) "
                        "ON CONFLICT (player, achievement) DO NOTHING")
                ->Bind(1, write.player)
                .Bind(2, write.achievement)
                .Bind(3, write.now)
                .Run();
            // The insert changes 1 row when the unlock is new and 0 when the conflict clause skips
            // it.
            outcome.newly = db.Changes() == 1;
            if (outcome.newly) {
                outcome.unlockedAt = write.now;
                if (_listener != nullptr) {
                    reported = true;
                    _listener->OnUnlocked(write.player, write.achievement);
                }
            } else {
                // A repeat keeps the first time: unlocked at 100 and sent again at 250, it answers
                // 100 with newly false. The listener hears of the first unlock only.
                Connection::Use first =
                    db.Prepared("SELECT unlocked_at FROM unlocks WHERE player = ? AND achievement = ?");
                first->Bind(1, write.player).Bind(2, write.achievement);
                if (first->Step()) {
                    outcome.unlockedAt = first->Int(0);
                }
            }
            return outcome;
        },
        std::move(done));
}

void SqliteStore::AddEvents(EventsWrite write, Completion<int64_t> done) {
    Enqueue<int64_t>(
        [write = std::move(write)](Connection& db, bool&) {
            // All events of one write share a savepoint, so if one insert fails none of them is
            // kept. The table has no unique key on its content, so events sent twice are stored
            // twice.
            for (const StoredEvent& event : write.events) {
                db.Prepared(
                      "INSERT INTO events (analytics_id, name, at, fields, received) VALUES (?, ?, ?, ?, ?)")
                    ->Bind(1, write.analyticsId)
                    .Bind(2, event.name)
                    .Bind(3, event.at)
                    .Bind(4, event.fieldsJson)
                    .Bind(5, write.received)
                    .Run();
            }
            return static_cast<int64_t>(write.events.size());
        },
        std::move(done));
}

void SqliteStore::DeleteEvents(EventsDeletion deletion, Completion<int64_t> done) {
    Enqueue<int64_t>(
        [deletion = std::move(deletion)](Connection& db, bool&) {
            db.Prepared("DELETE FROM events WHERE analytics_id = ?")->Bind(1, deletion.analyticsId).Run();
            // Must be read before the receipt is inserted, which would set the count to 1.
            // Deleting nothing still leaves a receipt and answers 0.
            const int64_t deleted = db.Changes();
            db.Prepared("INSERT INTO deletions (receipt, kind, deleted_at) VALUES (?, 'events', ?)")
                ->Bind(1, deletion.deletion.receipt)
                .Bind(2, deletion.deletion.deletedAt)
                .Run();
            return deleted;
        },
        std::move(done));
}

std::unique_ptr<Connection> SqliteStore::BorrowReader(std::string& why) {
    {
        // The lock covers only the pool, so opening a new connection below holds up no other
        // reader. Nobody waits for a free one: the pool grows with the number of reads at the same
        // time.
        std::lock_guard lock(_readersMutex);
        if (!_readers.empty()) {
            std::unique_ptr<Connection> connection = std::move(_readers.back());
            _readers.pop_back();
            return connection;
        }
    }
    return Connection::Open(_path, true, why);
}

void SqliteStore::ReturnReader(std::unique_ptr<Connection> connection) {
    std::lock_guard lock(_readersMutex);
    // At most 64 idle readers are kept. One that is not taken back, because the pool is full or
    // the store has stopped, closes when this function returns.
    if (_running && _readers.size() < 64) {
        _readers.push_back(std::move(connection));
    }
}

template <typename T, typename Work>
StoreResult<T> SqliteStore::Read(Work work) {
    std::string why;
    std::unique_ptr<Connection> connection = BorrowReader(why);
    if (!connection) {
        NoteHealth(false, why);
        return StoreResult<T>::Failure(why);
    }
    try {
        // By the time `work` returns, its Uses have reset their statements, so the connection goes
        // back with no read open. The result must own its data, since views into rows are no
        // longer valid then.
        StoreResult<T> result = StoreResult<T>::Success(work(*connection));
        ReturnReader(std::move(connection));
        return result;
    } catch (const SqlError& error) {
        // Ends the transaction that LoadSnapshot may have left open; with none open the call fails
        // and that is ignored. The connection is not returned to the pool but closed. The fault
        // noted here is cleared only by the next batch that commits.
        sqlite3_exec(connection->Db(), "ROLLBACK", nullptr, nullptr, nullptr);
        NoteHealth(false, error.what());
        return StoreResult<T>::Failure(error.what());
    }
}

bool SqliteStore::Healthy() {
    // A queue that takes no jobs settles the answer without a read. Otherwise a reader must be
    // available and run a statement; the value it returns does not matter, only that nothing
    // threw.
    if (!_queue.Taking()) {
        return false;
    }
    return Read<bool>([](Connection& db) {
               Connection::Use ping = db.Prepared("SELECT 1");
               return ping->Step();
           })
        .Ok();
}

// The answer has two levels: a failure means that the store could not be read, while success with
// nullopt means that no player has this token. Callers must not take the first for the second.
StoreResult<std::optional<PlayerRecord>> SqliteStore::FindPlayerByToken(const TokenHash& hash) {
    return Read<std::optional<PlayerRecord>>([&](Connection& db) -> std::optional<PlayerRecord> {
        Connection::Use find = db.Prepared("SELECT key, id, name, created FROM players WHERE token_hash = ?");
        find->BindBlob(1, hash);
        if (!find->Step()) {
            return std::nullopt;
        }
        return PlayerRecord{find->Int(0), find->Text(1), find->Text(2), find->Int(3)};
    });
}

StoreResult<std::vector<UnlockRecord>> SqliteStore::Unlocks(PlayerKey player) {
    return Read<std::vector<UnlockRecord>>([&](Connection& db) {
        std::vector<UnlockRecord> unlocks;
        // No order is asked for, so callers must not rely on one. A player without unlocks, or one
        // who does not exist, gives an empty list.
        Connection::Use list = db.Prepared("SELECT achievement, unlocked_at FROM unlocks WHERE player = ?");
        list->Bind(1, player);
        while (list->Step()) {
            unlocks.push_back(UnlockRecord{list->Text(0), list->Int(1)});
        }
        return unlocks;
    });
}

StoreResult<Done> SqliteStore::ForEachEvent(const std::vector<std::string>& names,
                                            const std::function<void(const StoredEvent&)>& visit) {
    return Read<Done>([&](Connection& db) {
        Connection::Use list = db.Prepared("SELECT name, at, fields FROM events WHERE name = ?");
        for (const std::string& name : names) {
            // The statement is shared by all names, and SQLite refuses to bind to one that has
            // been stepped and not reset. A name listed twice is visited twice.
            list->Reset();
            list->Bind(1, name);
            while (list->Step()) {
                // Called while the read is still open, so a slow visitor holds it open. If a later
                // step fails, some events have already been visited although the answer is a
                // failure.
                visit(StoredEvent{list->Text(0), list->Int(1), list->Text(2)});
            }
        }
        return Done{};
    });
}

StoreResult<Done> SqliteStore::LoadSnapshot(SnapshotSink& sink, Millis now) {
    return Read<Done>([&](Connection& db) {
        // One read transaction, so that the three lists agree with each other.
        db.Exec("BEGIN");
        {
            Connection::Use players = db.Prepared("SELECT key, name FROM players");
            while (players->Step()) {
                // The sink gets a view into the current row and must copy the name if it keeps it.
                // On a failure it may already have received part of the data.
                sink.OnPlayer(players->Int(0), players->View(1));
            }
        }
        // Computed as in SubmitScore, so that the stored week_start values can be compared for
        // equality.
        const Millis weekStart = wire::WeekStart(now);
        {
            Connection::Use bests = db.Prepared("SELECT player, board, all_score, all_reached, week_score, "
                                                "week_reached, week_start, all_verified, week_verified "
                                                "FROM bests");
            // One record is reused for every row, so each field is set anew. Without the reset of
            // weekStart to 0, a row's all-time best would carry the week left by the row before
            // it.
            BestRecord best;
            while (bests->Step()) {
                best.player = bests->Int(0);
                best.board = bests->View(1);
                best.week = false;
                best.score = bests->Int(2);
                best.reachedAt = bests->Int(3);
                best.weekStart = 0;
                best.verified = bests->Int(7) != 0;
                sink.OnBest(best);
                // A best from an earlier week is passed over, while its all-time half has already
                // been sent. A row from this week therefore gives two records and an older one
                // gives one.
                if (bests->Int(6) == weekStart) {
                    best.week = true;
                    best.score = bests->Int(4);
                    best.reachedAt = bests->Int(5);
                    best.weekStart = weekStart;
                    best.verified = bests->Int(8) != 0;
                    sink.OnBest(best);
                }
            }
        }
        {
            Connection::Use unlocks = db.Prepared("SELECT player, achievement FROM unlocks");
            while (unlocks->Step()) {
                sink.OnUnlock(unlocks->Int(0), unlocks->View(1));
            }
        }
        // The scopes above have reset all three lists by now, so the commit really lets go of the
        // snapshot.
        db.Exec("COMMIT");
        return Done{};
    });
}

} // namespace bl::server
