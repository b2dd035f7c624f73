/*
 * Keeps the server's players, scores, unlocks and events in PostgreSQL. Writes become jobs in a
 * queue; RunBatch takes several at a time, runs them in one transaction on a single writer
 * connection and answers them only once the commit has succeeded or failed. Reads skip the queue
 * and borrow connections from a small pool, while a third kind of connection, watched by its own
 * thread, hears what other nodes changed. Changes reach the local listener through the relay while
 * the batch still runs, so a rollback has to be followed by a resync. Start must succeed before
 * writes are queued, and Stop ends the batches before it drops the connections.
 */
#include "server/postgres/PgStore.h"

#include "engine/services/wire/Wire.h"
#include "server/postgres/PgSchema.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cstdio>
#include <map>
#include <poll.h>
#include <random>
#include <set>
#include <sys/eventfd.h>
#include <tuple>
#include <unistd.h>

namespace bl::server::pg {
namespace {

constexpr const char* kUnreachable = "the database cannot be reached";
// Rows per FETCH in ForEachChunk. A chunk shorter than this marks the end of the cursor, so the
// request and the test there must use the same number.
constexpr int kSnapshotChunk = 50000;

// Two digits per byte, high half first: the bytes 0x0f 0xa0 give "0fa0". The queries turn the text
// back into bytes with decode(..., 'hex').
std::string Hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        // Where char is signed, a byte such as 0xab would be negative, and shifting it would index
        // before the start of kDigits.
        const auto byte = static_cast<unsigned char>(c);
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 15];
    }
    return hex;
}

// PostgreSQL's text form of an array, for one parameter that carries many values.
std::string TextArray(const std::vector<std::string>& values) {
    std::string text = "{";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) {
            text += ',';
        }
        // Quotes go round every element, so a comma, a brace, an empty string or the word NULL
        // inside a value stays plain text.
        text += '"';
        for (const char c : values[i]) {
            // Inside the quotes only these two characters are special: the value a"b becomes
            // "a\"b".
            if (c == '"' || c == '\\') {
                text += '\\';
            }
            text += c;
        }
        text += '"';
    }
    text += '}';
    return text;
}

// Numbers need no quotes: 3 and -7 give {3,-7}, and no values give {}, which unnest turns into no
// rows.
std::string IntArray(const std::vector<int64_t>& values) {
    std::string text = "{";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) {
            text += ',';
        }
        text += std::to_string(values[i]);
    }
    text += '}';
    return text;
}

// Joins two draws into 64 bits and prints them as 16 digits, zeros in front included, which with
// the terminator fills the 17 chars. Each Start draws a new id.
std::string NewNodeId() {
    std::random_device random;
    const uint64_t value = (static_cast<uint64_t>(random()) << 32) ^ random();
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

void LogFault(const std::string& what) {
    std::fprintf(stderr, "bottleline-server: store fault: %s\n", what.c_str());
}

} // namespace

// What the jobs of one batch share: the connection, the changes for the other nodes, the submissions to
// add at the end, and the keys seen in this batch (a retry can land in the same batch as its first try).
struct PgStore::Batch {
    PgConnection& db;
    ChangeRelay& relay;
    // Taken from _batchNumber, which goes up on every pass of RunBatch, so a batch that runs again
    // after a rollback carries a new number.
    uint64_t number = 0;
    // Set by the first Report. It tells RunBatch that a rollback must be followed by a resync.
    bool reported = false;
    // In the order reported; they are sent to the other nodes in the same transaction as the
    // commit.
    std::vector<Change> changes;

    struct Submission {
        ScoreWrite write;
        ScoreOutcome outcome;
    };
    std::vector<Submission> submissions;
    // Outcomes by player, board and key, for submissions newly stored in this batch. Those
    // answered as gone or repeated by the database are not entered, so RunScores has to ask again
    // for their repeats.
    std::map<std::tuple<PlayerKey, std::string, std::string>, ScoreOutcome> keys;

    // Tells this node at once, before the commit, and keeps the change for the others, who hear of
    // it only if the batch commits.
    void Report(const Change& change) {
        relay.ReportLocal(number, change);
        changes.push_back(change);
        reported = true;
    }
};

// A submission: run with the other submissions of its batch in one call.
struct PgStore::ScoreJob {
    ScoreWrite write;
    // Empty until RunScores fills it, and emptied again when the batch reruns.
    std::optional<ScoreOutcome> outcome;
};

// Connects to nothing yet; Start does that and can report why it failed.
PgStore::PgStore(std::string url) : _url(std::move(url)), _queue(kMaxBatch, kMaxQueued) {}

PgStore::~PgStore() {
    // Stop returns at once when the store is not running, so it does no harm after an earlier Stop
    // or a failed Start.
    Stop();
}

// Builds things in the order they depend on each other: connection, schema, relay, listening, wake
// descriptor, then the two workers. Each failure comes before any worker has started, so it only
// has to drop connections, and _running stays false.
bool PgStore::Start(std::string& why) {
    assert(!_running);
    PgStatus status;
    _writer = PgConnection::Open(_url, status);
    if (!_writer) {
        why = "cannot connect to PostgreSQL: " + status.message;
        return false;
    }
    // Uses the writer connection while nothing else can: the queue that runs batches on it starts
    // further down.
    if (!Migrate(*_writer, why)) {
        _writer.reset();
        return false;
    }
    _relay = std::make_unique<ChangeRelay>(NewNodeId(), _listener);
    // Listening starts before the owner loads its snapshot, so no change can fall between the two.
    if (!Listen(why)) {
        _writer.reset();
        return false;
    }
    // Stop writes to it to wake the notification thread out of poll. Nobody reads it, so once
    // written it stays readable and no later poll can miss it.
    _wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (_wakeFd < 0) {
        why = "cannot make an eventfd";
        _writer.reset();
        _notifier.reset();
        return false;
    }
    // Set before the workers start, so that the first lost connection counts as a change and is
    // logged.
    _reachable = true;
    _running = true;
    _queue.Start([this](std::vector<Job>& jobs, std::vector<JobFault>& faults) { RunBatch(jobs, faults); },
                 _batchObserver);
    _notifyThread = std::thread([this] { NotifyLoop(); });
    return true;
}

void PgStore::Stop() {
    if (!_running) {
        return;
    }
    // The queue stops first, so that no batch is using the writer connection when it is dropped
    // below.
    _queue.Stop();
    const uint64_t one = 1;
    // An eventfd takes exactly eight bytes, hence the 64-bit value.
    if (write(_wakeFd, &one, sizeof one) < 0) {
        LogFault("cannot wake the notification thread");
    }
    // The thread polls _wakeFd and uses _notifier, so both must outlive it: join first, then close
    // and reset.
    _notifyThread.join();
    close(_wakeFd);
    _wakeFd = -1;
    _running = false;
    _writer.reset();
    _notifier.reset();
    std::lock_guard lock(_readersMutex);
    _readers.clear();
}

// Opens a connection of its own for notifications, apart from the writer and the readers. Start
// calls it once, and NotifyLoop calls it again after each loss; on failure _notifier is left
// empty.
bool PgStore::Listen(std::string& why) {
    PgStatus status;
    _notifier = PgConnection::Open(_url, status);
    if (!_notifier) {
        why = "cannot connect to PostgreSQL: " + status.message;
        return false;
    }
    // LISTEN takes no parameters, so the channel name has to be put into the text, quoted so that
    // its letters keep their case.
    const std::string listen = "LISTEN " + QuoteIdentifier(_notifier->Raw(), kChangesChannel);
    if (!_notifier->ExecScript(status, listen.c_str())) {
        why = "cannot listen for other nodes' changes: " + status.message;
        _notifier.reset();
        return false;
    }
    return true;
}

// Runs until Stop, in one of two states: hearing, where it waits for notifications, or lost, where
// it tries once a second to connect again. _notifier is used only while hearing, because it is
// empty while lost.
void PgStore::NotifyLoop() {
    std::vector<PgNotification> notes;
    bool lost = false;
    for (;;) {
        if (lost) {
            // Wait a second (or for Stop), then connect again; what was missed meanwhile comes back
            // through the listener's resync.
            pollfd wake{_wakeFd, POLLIN, 0};
            // Only the wake descriptor is polled here, so a positive answer means Stop. A timeout
            // gives 0 and goes on to connect.
            if (poll(&wake, 1, 1000) > 0) {
                return;
            }
            std::string why;
            if (!Listen(why)) {
                continue;
            }
            lost = false;
            std::fprintf(stderr, "bottleline-server: listening for other nodes' changes again\n");
            // The new LISTEN is already active at this point. A change committed during the resync
            // is therefore either in what the resync reads or still to come as a notification.
            _relay->Clear();
            if (_listener != nullptr) {
                _listener->OnHearingOthers(true);
                _listener->OnResync();
            }
        }
        pollfd fds[2] = {{_wakeFd, POLLIN, 0}, {_notifier->Socket(), POLLIN, 0}};
        // An error, such as a signal interrupting the wait, leaves revents without meaning, so the
        // loop starts over.
        if (poll(fds, 2, 5000) < 0) {
            continue;
        }
        if ((fds[0].revents & POLLIN) != 0) {
            return;
        }
        notes.clear();
        // Called after a timeout too, not only when the socket has data, so a quiet connection is
        // checked at least about every five seconds.
        const bool healthy = _notifier->Drain(notes);
        // Notifications that arrived before the connection broke are still passed on; the loss is
        // dealt with after them.
        for (const PgNotification& note : notes) {
            _relay->OnPayload(note.payload);
        }
        if (!healthy) {
            LogFault("lost the connection that hears other nodes' changes");
            _notifier.reset();
            lost = true;
            if (_listener != nullptr) {
                _listener->OnHearingOthers(false);
            }
        }
    }
}

// An unreachable database is logged once when it goes and once when it is back, not at every call.
void PgStore::MarkUnreachable(const std::string& detail) {
    // The exchange lets just one caller see the change from true to false. The batch and several
    // readers may fail at the same moment, and one line is logged.
    if (_reachable.exchange(false)) {
        LogFault(std::string(kUnreachable) + ": " + detail);
    }
}

void PgStore::MarkReachable() {
    if (!_reachable.exchange(true)) {
        std::fprintf(stderr, "bottleline-server: the database can be reached again\n");
    }
}

template <typename T, typename Work>
void PgStore::Enqueue(PlayerKey player, Work work, Completion<T> done) {
    // Shared by the two halves of the job: run writes the value, and the completion picks it up
    // once the batch's fate is known.
    auto result = std::make_shared<std::optional<T>>();
    Job job;
    // The row that Begin locks for this job; 0 means that there is none to lock.
    job.player = player;
    // May run more than once, as the batch starts over when another job in it fails. The work must
    // therefore leave its captured values intact and not move out of them. Each run replaces the
    // result of the one before, and an empty result means that the statement failed.
    job.run = [work = std::move(work), result](Batch& batch, PgStatus& status) mutable {
        *result = work(batch, status);
        return result->has_value();
    };
    job.complete = AnswerOnCommit<T>(result, std::move(done));
    _queue.Push(std::move(job));
}

// One transaction for the batch. A job whose statement fails (a fault of ours, not of the connection)
// is answered with the fault and the batch runs again without it: the jobs before it do the same again.
// A lost connection or a failed commit fails the whole batch; the listener resyncs if it heard of a
// change that may not have been committed.
void PgStore::RunBatch(std::vector<Job>& jobs, std::vector<JobFault>& answers) {
    std::vector<std::string> faults(jobs.size());
    // Marks jobs already blamed for a failure. They are skipped in later passes but keep their
    // place, so that answers[i] still belongs to jobs[i].
    std::vector<char> dropped(jobs.size(), 0);
    const auto failAll = [&](const std::string& fault) {
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            // A job dropped earlier keeps its own fault, even if the rest of the batch then fails
            // for another reason.
            answers[i] = dropped[i] != 0 ? faults[i] : fault;
        }
    };
    if (!_writer->Healthy() && !_writer->Reconnect()) {
        MarkUnreachable(_writer->ErrorMessage());
        failAll(kUnreachable);
        return;
    }
    // Each pass is one whole transaction. It either returns or drops at least one more job, so the
    // loop ends. With jobs 0, 1 and 2 where 1 fails, the first pass rolls back job 0's work too;
    // the second runs 0 and 2 and commits, and only job 1 is answered with a fault.
    for (;;) {
        // A fresh Batch for each pass, so that no change, submission or key from a rolled-back
        // pass is carried over.
        Batch batch{*_writer, *_relay, ++_batchNumber, false, {}, {}, {}};
        PgStatus status;
        std::vector<std::size_t> failedGroup;
        std::vector<int64_t> players;
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            if (dropped[i] == 0 && jobs[i].player != 0) {
                players.push_back(jobs[i].player);
            }
        }
        bool ok = Begin(status, players);
        // Submissions in a row go to the database together; any other write runs on its own, in order.
        std::vector<std::size_t> group;
        // Sends the submissions gathered so far. If their call fails, the whole group is blamed,
        // since one call cannot tell which of them was at fault.
        const auto flush = [&] {
            if (ok && !group.empty() && !RunScores(batch, jobs, group, status)) {
                ok = false;
                failedGroup = group;
            }
            group.clear();
        };
        for (std::size_t i = 0; ok && i < jobs.size(); ++i) {
            if (dropped[i] != 0) {
                continue;
            }
            if (jobs[i].score) {
                group.push_back(i);
                continue;
            }
            // Submissions queued before this write must reach the database before it. The jobs
            // score, score, unlock, score run as a group of two, the unlock, then a group of one.
            flush();
            // The flush just above may have failed; then this job is not run, and the blame stays
            // with the group.
            if (ok && !jobs[i].run(batch, status)) {
                ok = false;
                failedGroup = {i};
            }
        }
        // Sends the submissions at the end of the batch, which no other write came after. It does
        // nothing if the batch has already failed.
        flush();
        // The batch's last statements go together, in one round trip: its submissions' rows, the
        // changes for the other nodes, and the commit.
        std::vector<PgStatement> last;
        if (!batch.submissions.empty()) {
            std::vector<int64_t> player, score, at, best, allRank, allOf, weekRank, weekOf;
            std::vector<std::string> board, key, replay, improved, verified;
            // Fills thirteen lists of equal length, one entry per submission. unnest reads them
            // side by side as rows, so each list needs exactly one push per turn.
            for (const Batch::Submission& s : batch.submissions) {
                player.push_back(s.write.player);
                board.push_back(s.write.board);
                key.push_back(s.write.key);
                score.push_back(s.write.score);
                replay.push_back(s.write.replay.value_or(""));
                at.push_back(s.write.now);
                best.push_back(s.outcome.best);
                improved.push_back(s.outcome.improved ? "t" : "f");
                allRank.push_back(s.outcome.ranks.allRank);
                allOf.push_back(s.outcome.ranks.allOf);
                weekRank.push_back(s.outcome.ranks.weekRank);
                weekOf.push_back(s.outcome.ranks.weekOf);
                verified.push_back(s.write.verified ? "t" : "f");
            }
            last.push_back(PgStatement{
                "INSERT INTO submissions (player, board, key, score, replay, at, best, improved, "
                "all_rank, all_of, week_rank, week_of, verified) "
                "SELECT p, b, k, s, NULLIF(r, ''), a, bs, i, ar, ao, wr, wo, v FROM unnest("
                "$1::bigint[], $2::text[], $3::text[], $4::bigint[], $5::text[], $6::bigint[], "
                "$7::bigint[], $8::boolean[], $9::bigint[], $10::bigint[], $11::bigint[], "
                "$12::bigint[], $13::boolean[]) AS t(p, b, k, s, r, a, bs, i, ar, ao, wr, wo, v)",
                {IntArray(player), TextArray(board), TextArray(key), IntArray(score), TextArray(replay),
                 IntArray(at), IntArray(best), TextArray(improved), IntArray(allRank), IntArray(allOf),
                 IntArray(weekRank), IntArray(weekOf), TextArray(verified)}});
        }
        // PostgreSQL delivers notifications only when the transaction commits, so other nodes
        // never hear of a change that was rolled back. The ordinality keeps the payloads in the
        // order of the changes.
        if (!batch.changes.empty()) {
            last.push_back(PgStatement{
                "SELECT pg_notify($1, p) FROM unnest($2::text[]) WITH ORDINALITY AS t(p, n) ORDER BY n",
                {kChangesChannel, TextArray(EncodeChanges(_relay->Node(), batch.number, batch.changes))}});
        }
        // Has to stay last: the test below recognises a failed commit by its position.
        last.push_back(PgStatement{"COMMIT", {}});
        if (ok) {
            std::size_t failedAt = 0;
            ok = _writer->Pipeline(status, last, failedAt).has_value();
            // With three statements the commit is number 2, so failedAt 2 means that it was the
            // commit. A failure at 0 or 1 keeps its own status, as nothing can have been committed
            // then.
            if (!ok && failedAt + 1 == last.size()) {
                // The commit's fate is unknown: the clients' keys make their retries harmless.
                status.failure = PgFailure::Unreachable;
            }
        }
        if (ok) {
            MarkReachable();
            for (std::size_t i = 0; i < jobs.size(); ++i) {
                // Jobs that took part get no fault, which lets their completions answer with the
                // stored results; dropped ones get theirs.
                answers[i] = dropped[i] != 0 ? JobFault(faults[i]) : std::nullopt;
            }
            return;
        }
        // A status of its own, so that the rollback does not overwrite the fault that is examined
        // and logged below. If the connection is gone, the server ends the transaction by itself.
        PgStatus ignored;
        _writer->ExecScript(ignored, "ROLLBACK");
        // The listener was told of changes that are now undone. If the batch runs again, its jobs
        // report theirs afresh.
        if (batch.reported && _listener != nullptr) {
            _relay->Clear();
            _listener->OnResync();
        }
        // Starts over only if certain jobs are to blame and the connection still works.
        // failedGroup is empty when Begin or the closing statements failed; no single job can be
        // dropped for that, so the whole batch fails.
        if (!failedGroup.empty() && !status.Unreachable() && _writer->Healthy()) {
            LogFault("write failed: " + status.message);
            for (const std::size_t i : failedGroup) {
                dropped[i] = 1;
                faults[i] = "write failed";
            }
            continue;
        }
        if (status.Unreachable()) {
            MarkUnreachable(status.message);
        } else {
            LogFault("batch failed: " + status.message);
        }
        failAll(status.Unreachable() ? kUnreachable : "write failed");
        return;
    }
}

// Opens the batch's transaction and locks its players, in one round trip. A connection that broke while
// idle (the database restarted) is only found out now: nothing has been done yet, so it reconnects and
// tries once more.
bool PgStore::Begin(PgStatus& status, const std::vector<int64_t>& players) {
    std::vector<PgStatement> first{
        {"BEGIN", {}},
        // Answers wait for the commit to reach the WAL on disk, whatever the server's default.
        {"SET LOCAL synchronous_commit TO on", {}},
    };
    // The locks last until the commit, so no other node can delete or change these rows meanwhile.
    // A key with no row is simply not locked; the jobs find out for themselves that the player is
    // gone.
    if (!players.empty()) {
        // In key order, so that batches on different nodes never wait on each other in a circle.
        first.push_back(
            PgStatement{"SELECT key FROM players WHERE key = ANY($1::bigint[]) ORDER BY key FOR UPDATE",
                        {IntArray(players)}});
    }
    std::size_t failedAt = 0;
    if (_writer->Pipeline(status, first, failedAt)) {
        return true;
    }
    // Tries again only if BEGIN itself, statement 0, met a lost connection. A failure at the SET
    // or the locks goes back to the caller.
    return failedAt == 0 && status.Unreachable() && _writer->Reconnect() &&
           _writer->Pipeline(status, first, failedAt).has_value();
}

// Queued with player 0, because the row does not exist yet and has no key. The database gives out
// the key, and RETURNING brings it back for the answer and the change.
void PgStore::CreatePlayer(NewPlayer player, Completion<PlayerRecord> done) {
    Enqueue<PlayerRecord>(
        0,
        [player = std::move(player)](Batch& batch, PgStatus& status) -> std::optional<PlayerRecord> {
            std::optional<PgResult> row = batch.db.Exec(
                status,
                "INSERT INTO players (id, name, token_hash, created) VALUES ($1, $2, decode($3, 'hex'), $4) "
                "RETURNING key",
                player.id, player.name, Hex(player.tokenHash), player.created);
            if (!row) {
                return std::nullopt;
            }
            PlayerRecord record{row->Int(0, 0), player.id, player.name, player.created};
            batch.Report(Change{Change::Kind::Created, record.key, record.name, {}});
            return record;
        },
        std::move(done));
}

// Deletes the player and writes the receipt in the same transaction, so neither is stored without
// the other. Deleting a player who is already gone removes no rows but still succeeds: the receipt
// is written and the change reported.
void PgStore::DeletePlayer(PlayerDeletion deletion, Completion<Done> done) {
    // Copied out first, since the deletion is moved into the job in the same call that needs the
    // key.
    const PlayerKey player = deletion.player;
    Enqueue<Done>(
        player,
        [deletion = std::move(deletion)](Batch& batch, PgStatus& status) -> std::optional<Done> {
            // Bests, submissions and unlocks go with the player (ON DELETE CASCADE).
            if (!batch.db.Exec(status, "DELETE FROM players WHERE key = $1", deletion.player) ||
                !batch.db.Exec(status,
                               "INSERT INTO deletions (receipt, kind, deleted_at) VALUES ($1, 'player', $2)",
                               deletion.deletion.receipt, deletion.deletion.deletedAt)) {
                return std::nullopt;
            }
            batch.Report(Change{Change::Kind::Deleted, deletion.player, {}, {}});
            return Done{};
        },
        std::move(done));
}

void PgStore::SubmitScore(ScoreWrite write, Completion<ScoreOutcome> done) {
    // Owned jointly by the job and its completion. The completion's pointer leads to the outcome
    // inside but keeps the whole ScoreJob alive.
    auto score = std::make_shared<ScoreJob>();
    score->write = std::move(write);
    Job job;
    job.player = score->write.player;
    // Takes the place of `run`: RunBatch sees the score and puts the job in a group instead of
    // calling it.
    job.score = score;
    // The outcome lives in the ScoreJob that RunScores fills.
    job.complete = AnswerOnCommit<ScoreOutcome>(
        std::shared_ptr<std::optional<ScoreOutcome>>(score, &score->outcome), std::move(done));
    _queue.Push(std::move(job));
}

// The submissions `group` (indexes into `jobs`, in order) in one call of the schema's function. A key
// seen before in this batch answers as its first submission did, without a trip to the database.
bool PgStore::RunScores(Batch& batch, std::vector<Job>& jobs, const std::vector<std::size_t>& group,
                        PgStatus& status) {
    using Key = std::tuple<PlayerKey, std::string, std::string>;
    std::vector<int64_t> players, scores, nows, weekStarts;
    std::vector<std::string> boards, keys, verifieds;
    // sent[r] is the job that row r of the answer belongs to. For a group of jobs 4, 5 and 6 where
    // 6 repeats the key of 4, sent is {4, 5} and 6 waits in `repeats`.
    std::vector<std::size_t> sent;
    // Answered after the call, because only then is the outcome of their first submission known.
    std::vector<std::pair<std::size_t, Key>> repeats;
    std::set<Key> sending;
    for (const std::size_t index : group) {
        ScoreJob& job = *jobs[index].score;
        // An outcome from a pass that was rolled back must not survive into this one.
        job.outcome.reset();
        Key key{job.write.player, job.write.board, job.write.key};
        // The first test finds keys stored by an earlier group of this batch, the second finds
        // keys in this same group.
        if (batch.keys.contains(key) || sending.contains(key)) {
            repeats.emplace_back(index, std::move(key));
            continue;
        }
        sending.insert(key);
        players.push_back(job.write.player);
        boards.push_back(job.write.board);
        scores.push_back(job.write.score);
        keys.push_back(job.write.key);
        nows.push_back(job.write.now);
        weekStarts.push_back(wire::WeekStart(job.write.now));
        verifieds.push_back(job.write.verified ? "t" : "f");
        sent.push_back(index);
    }
    if (!sent.empty()) {
        std::optional<PgResult> rows =
            batch.db.Prepared(status,
                              "SELECT * FROM bl_submit_scores($1::bigint[], $2::text[], $3::bigint[], "
                              "$4::text[], $5::bigint[], "
                              "$6::bigint[], $7::boolean[]) ORDER BY n",
                              IntArray(players), TextArray(boards), IntArray(scores), TextArray(keys),
                              IntArray(nows), IntArray(weekStarts), TextArray(verifieds));
        if (!rows) {
            return false;
        }
        // Rows are matched to jobs by position alone, so a missing or extra row would give players
        // each other's results. The batch fails instead.
        if (rows->Rows() != static_cast<int>(sent.size())) {
            status = {PgFailure::Other, "",
                      "bl_submit_scores answered " + std::to_string(rows->Rows()) + " rows"};
            return false;
        }
        for (int r = 0; r < rows->Rows(); ++r) {
            ScoreJob& job = *jobs[sent[static_cast<std::size_t>(r)]].score;
            const ScoreWrite& write = job.write;
            ScoreOutcome outcome;
            // Three cases: "gone", "repeated", and anything else, which counts as a new
            // submission. Only the last reports changes and adds a row to store.
            const std::string_view kind = rows->Text(r, 1);
            if (kind == "gone") {
                outcome.playerGone = true;
                job.outcome = outcome;
                continue;
            }
            outcome.best = rows->Int(r, 2);
            outcome.improved = rows->Bool(r, 3);
            // The key was stored before, so the answer carries the ranks that came back with it;
            // they are not worked out again.
            if (kind == "repeated") {
                outcome.repeated = true;
                outcome.ranks =
                    SubmitRanks{rows->Int(r, 4), rows->Int(r, 5), rows->Int(r, 6), rows->Int(r, 7)};
                job.outcome = outcome;
                continue;
            }
            // The flag in column 8 decides on a report of the all-time best, the one in column 10
            // on the week's best. One submission can thus report both, one or neither.
            if (rows->Bool(r, 8)) {
                batch.Report(Change{Change::Kind::Best,
                                    write.player,
                                    {},
                                    BestRecord{write.player, write.board, false, outcome.best,
                                               rows->Int(r, 9), 0, rows->Bool(r, 13)}});
            }
            if (rows->Bool(r, 10)) {
                batch.Report(
                    Change{Change::Kind::Best,
                           write.player,
                           {},
                           BestRecord{write.player, write.board, true, rows->Int(r, 11), rows->Int(r, 12),
                                      wire::WeekStart(write.now), rows->Bool(r, 14)}});
            }
            // Asked only after the bests above were reported. The result goes into the answer, the
            // remembered key and the stored row alike, so a later retry gets the same ranks.
            if (write.rank) {
                outcome.ranks = write.rank(outcome);
            }
            batch.keys.emplace(Key{write.player, write.board, write.key}, outcome);
            batch.submissions.push_back(Batch::Submission{write, outcome});
            job.outcome = outcome;
        }
    }
    // By now every first submission of the group has been answered, so its outcome is either in
    // batch.keys or has to be looked up.
    for (auto& [index, key] : repeats) {
        const auto first = batch.keys.find(key);
        ScoreOutcome outcome = first != batch.keys.end() ? first->second : ScoreOutcome{};
        if (first == batch.keys.end()) {
            // Its first submission found the player gone, or the key already stored: ask once more.
            std::optional<PgResult> row = batch.db.Prepared(
                status,
                "SELECT best, improved, all_rank, all_of, week_rank, week_of FROM submissions "
                "WHERE player = $1 AND board = $2 AND key = $3",
                std::get<0>(key), std::get<1>(key), std::get<2>(key));
            if (!row) {
                return false;
            }
            // Without a stored submission, the first one can only have been refused because the
            // player is gone.
            if (row->Rows() == 0) {
                outcome.playerGone = true;
            } else {
                outcome =
                    ScoreOutcome{row->Int(0, 0), row->Bool(0, 1),
                                 SubmitRanks{row->Int(0, 2), row->Int(0, 3), row->Int(0, 4), row->Int(0, 5)},
                                 false, false};
            }
        }
        // A retry is marked as repeated even where its first submission, in the same batch, was
        // new.
        if (!outcome.playerGone) {
            outcome.repeated = true;
        }
        jobs[index].score->outcome = outcome;
    }
    return true;
}

// Makes a second unlock harmless: it returns the time of the first and reports nothing. A missing
// player is an ordinary outcome here, not a failure, so it does not make the batch run again.
void PgStore::UnlockAchievement(UnlockWrite write, Completion<UnlockOutcome> done) {
    const PlayerKey player = write.player;
    Enqueue<UnlockOutcome>(
        player,
        [write = std::move(write)](Batch& batch, PgStatus& status) -> std::optional<UnlockOutcome> {
            UnlockOutcome outcome;
            // The batch has locked the player's row: present now, present until the commit.
            std::optional<PgResult> exists =
                batch.db.Exec(status, "SELECT 1 FROM players WHERE key = $1", write.player);
            if (!exists) {
                return std::nullopt;
            }
            if (exists->Rows() == 0) {
                outcome.playerGone = true;
                return outcome;
            }
            // One statement covers both cases. A first unlock at 500 returns (true, 500); another
            // at 900 hits the conflict, adds nothing, and returns (false, 500) from the row
            // already there.
            std::optional<PgResult> row = batch.db.Exec(
                status,
                "WITH added AS (INSERT INTO unlocks (player, achievement, unlocked_at) VALUES ($1, $2, $3) "
                "ON CONFLICT (player, achievement) DO NOTHING RETURNING unlocked_at) "
                "SELECT true, unlocked_at FROM added UNION ALL "
                "SELECT false, unlocked_at FROM unlocks WHERE player = $1 AND achievement = $2 "
                "AND NOT EXISTS (SELECT 1 FROM added)",
                write.player, write.achievement, write.now);
            if (!row) {
                return std::nullopt;
            }
            if (row->Rows() > 0) {
                outcome.newly = row->Bool(0, 0);
                outcome.unlockedAt = row->Int(0, 1);
            }
            // Only a new unlock is a change; repeats would tell the other nodes nothing.
            if (outcome.newly) {
                batch.Report(Change{Change::Kind::Unlocked, write.player, write.achievement, {}});
            }
            return outcome;
        },
        std::move(done));
}

// Sends all events as three parallel lists in a single INSERT, ordered by their place in the list.
// The answer is the number of rows added, which is 0 for an empty list.
void PgStore::AddEvents(EventsWrite write, Completion<int64_t> done) {
    Enqueue<int64_t>(
        0,
        [write = std::move(write)](Batch& batch, PgStatus& status) -> std::optional<int64_t> {
            std::vector<std::string> names, fields;
            std::vector<int64_t> at;
            for (const StoredEvent& event : write.events) {
                names.push_back(event.name);
                at.push_back(event.at);
                fields.push_back(event.fieldsJson);
            }
            std::optional<PgResult> added = batch.db.Exec(
                status,
                "INSERT INTO events (analytics_id, name, at, fields, received) "
                "SELECT $1, n, a, f, $5 FROM unnest($2::text[], $3::bigint[], $4::text[]) WITH ORDINALITY "
                "AS t(n, a, f, o) ORDER BY o",
                write.analyticsId, TextArray(names), IntArray(at), TextArray(fields), write.received);
            if (!added) {
                return std::nullopt;
            }
            return added->Affected();
        },
        std::move(done));
}

// Answers with the number of events removed. The receipt is written in the same transaction, even
// when there was nothing to delete.
void PgStore::DeleteEvents(EventsDeletion deletion, Completion<int64_t> done) {
    Enqueue<int64_t>(
        0,
        [deletion = std::move(deletion)](Batch& batch, PgStatus& status) -> std::optional<int64_t> {
            std::optional<PgResult> gone =
                batch.db.Exec(status, "DELETE FROM events WHERE analytics_id = $1", deletion.analyticsId);
            if (!gone ||
                !batch.db.Exec(status,
                               "INSERT INTO deletions (receipt, kind, deleted_at) VALUES ($1, 'events', $2)",
                               deletion.deletion.receipt, deletion.deletion.deletedAt)) {
                return std::nullopt;
            }
            return gone->Affected();
        },
        std::move(done));
}

// Hands out an idle connection or opens a new one, and waits while kMaxReaders are out. Each
// connection it returns must go back through ReturnReader, or its place is lost to later readers.
// An empty result means that opening failed, and its place has already been given back.
std::unique_ptr<PgConnection> PgStore::BorrowReader(PgStatus& status) {
    {
        std::unique_lock lock(_readersMutex);
        _readerFree.wait(lock, [&] { return !_readers.empty() || _readersOut < kMaxReaders; });
        // Takes the place while the lock is held, so that several threads opening connections at
        // once cannot pass the limit together.
        ++_readersOut;
        if (!_readers.empty()) {
            std::unique_ptr<PgConnection> connection = std::move(_readers.back());
            _readers.pop_back();
            return connection;
        }
    }
    // Done without the lock: a slow connect holds up neither the readers that return connections
    // nor those that take idle ones.
    std::unique_ptr<PgConnection> connection = PgConnection::Open(_url, status);
    if (!connection) {
        std::lock_guard lock(_readersMutex);
        --_readersOut;
        _readerFree.notify_one();
    }
    return connection;
}

// Accepts an empty pointer, which just frees the place. A broken connection is dropped here too,
// so that the pool takes back only working ones.
void PgStore::ReturnReader(std::unique_ptr<PgConnection> connection) {
    std::lock_guard lock(_readersMutex);
    --_readersOut;
    if (connection && connection->Healthy()) {
        _readers.push_back(std::move(connection));
    }
    _readerFree.notify_one();
}

// A read that finds its connection broken tries once more on a new one: reads change nothing.
template <typename T, typename Work>
StoreResult<T> PgStore::Read(Work work) {
    // The work signals failure with an empty optional and leaves the reason in this status. It can
    // be called a second time from its start, on another connection.
    PgStatus status;
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::unique_ptr<PgConnection> connection = BorrowReader(status);
        if (!connection) {
            // Opening a connection has just failed, so a second attempt is not made.
            break;
        }
        std::optional<T> value = work(*connection, status);
        // Work that failed halfway may have left its transaction open; it is closed before the
        // next reader gets the connection.
        if (!value && connection->Healthy()) {
            PgStatus ignored;
            connection->ExecScript(ignored, "ROLLBACK");
        }
        const bool broken = !connection->Healthy();
        ReturnReader(broken ? nullptr : std::move(connection));
        if (value) {
            MarkReachable();
            return StoreResult<T>::Success(std::move(*value));
        }
        // The connection works, so the statement itself failed and would fail again: no second
        // attempt, and the database is not marked unreachable.
        if (!broken) {
            LogFault("read failed: " + status.message);
            return StoreResult<T>::Failure("read failed");
        }
    }
    // Reached when no connection could be opened or when both attempts broke theirs.
    MarkUnreachable(status.message);
    return StoreResult<T>::Failure(kUnreachable);
}

bool PgStore::Healthy() {
    // Checked first because it needs no trip to the database: a store that takes no writes is
    // unhealthy even if reads work.
    if (!_queue.Taking()) {
        return false;
    }
    return Read<bool>([](PgConnection& db, PgStatus& status) -> std::optional<bool> {
               if (!db.Exec(status, "SELECT 1")) {
                   return std::nullopt;
               }
               return true;
           })
        .Ok();
}

// Looks the player up by the hash in the hex form that CreatePlayer uses. The two optionals mean
// different things: an empty outer one is a failed query, an empty inner one a token that belongs
// to nobody, which is a successful answer.
StoreResult<std::optional<PlayerRecord>> PgStore::FindPlayerByToken(const TokenHash& hash) {
    const std::string hex = Hex(hash);
    return Read<std::optional<PlayerRecord>>(
        [&](PgConnection& db, PgStatus& status) -> std::optional<std::optional<PlayerRecord>> {
            std::optional<PgResult> row = db.Prepared(
                status, "SELECT key, id, name, created FROM players WHERE token_hash = decode($1, 'hex')",
                hex);
            if (!row) {
                return std::nullopt;
            }
            if (row->Rows() == 0) {
                // Spelled out in full, because a bare nullopt would be the outer optional and make
                // Read treat an unknown token as a failure.
                return std::optional<PlayerRecord>();
            }
            return PlayerRecord{row->Int(0, 0), std::string(row->Text(0, 1)), std::string(row->Text(0, 2)),
                                row->Int(0, 3)};
        });
}

// The order of the records is not fixed. An unknown player gives an empty list, not a failure.
StoreResult<std::vector<UnlockRecord>> PgStore::Unlocks(PlayerKey player) {
    return Read<std::vector<UnlockRecord>>(
        [&](PgConnection& db, PgStatus& status) -> std::optional<std::vector<UnlockRecord>> {
            std::optional<PgResult> rows =
                db.Exec(status, "SELECT achievement, unlocked_at FROM unlocks WHERE player = $1", player);
            if (!rows) {
                return std::nullopt;
            }
            std::vector<UnlockRecord> unlocks;
            for (int i = 0; i < rows->Rows(); ++i) {
                unlocks.push_back(UnlockRecord{std::string(rows->Text(i, 0)), rows->Int(i, 1)});
            }
            return unlocks;
        });
}

namespace {

// Runs `query` as a cursor inside the caller's transaction and hands each chunk of rows to `visit`, so
// that a large table never sits in memory whole.
template <typename Visit>
bool ForEachChunk(PgConnection& db, PgStatus& status, const char* declare, const PgParam* params, int count,
                  Visit visit) {
    // The declaration must name its cursor `chunk`, as the FETCH and CLOSE below do, and needs an
    // open transaction, since the cursor lives only inside one.
    if (!db.ExecParams(status, declare, params, count)) {
        return false;
    }
    const std::string fetch = "FETCH " + std::to_string(kSnapshotChunk) + " FROM chunk";
    for (;;) {
        std::optional<PgResult> rows = db.Exec(status, fetch);
        if (!rows) {
            return false;
        }
        visit(*rows);
        // With 120000 rows the chunks are 50000, 50000 and 20000, and the short one ends the loop.
        // With exactly 50000, a second fetch brings no rows, and `visit` is called with an empty
        // chunk.
        if (rows->Rows() < kSnapshotChunk) {
            break;
        }
    }
    // Frees the name, so that LoadSnapshot can declare the next `chunk` in the same transaction.
    return db.ExecScript(status, "CLOSE chunk");
}

} // namespace

// Visits the events with the given names in the order of their ids. It runs on a pooled reader,
// which stays borrowed for as long as the visits take.
StoreResult<Done> PgStore::ForEachEvent(const std::vector<std::string>& names,
                                        const std::function<void(const StoredEvent&)>& visit) {
    return Read<Done>([&](PgConnection& db, PgStatus& status) -> std::optional<Done> {
        if (!db.ExecScript(status, "BEGIN READ ONLY")) {
            return std::nullopt;
        }
        // An empty list of names becomes {}, which matches no event.
        const PgParam params[] = {PgParam(TextArray(names))};
        const bool ok = ForEachChunk(db, status,
                                     "DECLARE chunk NO SCROLL CURSOR FOR SELECT name, at, fields FROM events "
                                     "WHERE name = ANY($1::text[]) ORDER BY id",
                                     params, 1, [&](const PgResult& rows) {
                                         for (int i = 0; i < rows.Rows(); ++i) {
                                             visit(StoredEvent{std::string(rows.Text(i, 0)), rows.Int(i, 1),
                                                               std::string(rows.Text(i, 2))});
                                         }
                                     });
        if (!ok || !db.ExecScript(status, "COMMIT")) {
            // Leaves the transaction open on purpose of nothing more than brevity: Read rolls it
            // back if the connection still works.
            return std::nullopt;
        }
        return Done{};
    });
}

StoreResult<Done> PgStore::LoadSnapshot(SnapshotSink& sink, Millis now) {
    // Worked out once from `now`, so that every row is compared with the same week.
    const Millis weekStart = wire::WeekStart(now);
    return Read<Done>([&](PgConnection& db, PgStatus& status) -> std::optional<Done> {
        // One snapshot for the three lists, so that they agree with each other.
        if (!db.ExecScript(status, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY")) {
            return std::nullopt;
        }
        bool ok = ForEachChunk(db, status, "DECLARE chunk NO SCROLL CURSOR FOR SELECT key, name FROM players",
                               nullptr, 0, [&](const PgResult& rows) {
                                   for (int i = 0; i < rows.Rows(); ++i) {
                                       sink.OnPlayer(rows.Int(i, 0), rows.Text(i, 1));
                                   }
                               });
        // One record serves all rows, so both calls below set every field that differs between the
        // all-time and the weekly best.
        BestRecord best;
        ok = ok &&
             ForEachChunk(db, status,
                          "DECLARE chunk NO SCROLL CURSOR FOR SELECT player, board, all_score, all_reached, "
                          "week_score, week_reached, week_start, all_verified, week_verified FROM bests",
                          nullptr, 0, [&](const PgResult& rows) {
                              for (int i = 0; i < rows.Rows(); ++i) {
                                  best.player = rows.Int(i, 0);
                                  best.board = rows.Text(i, 1);
                                  best.week = false;
                                  best.score = rows.Int(i, 2);
                                  best.reachedAt = rows.Int(i, 3);
                                  best.weekStart = 0;
                                  best.verified = rows.Bool(i, 7);
                                  sink.OnBest(best);
                                  // The row holds the scores of the last week the player was
                                  // active on the board. If that is not the current week, they are
                                  // out of date and only the all-time best is handed on.
                                  if (rows.Int(i, 6) == weekStart) {
                                      best.week = true;
                                      best.score = rows.Int(i, 4);
                                      best.reachedAt = rows.Int(i, 5);
                                      best.weekStart = weekStart;
                                      best.verified = rows.Bool(i, 8);
                                      sink.OnBest(best);
                                  }
                              }
                          });
        // Each list is read only if the ones before it succeeded, because a failed statement
        // leaves the transaction unable to run more.
        ok = ok && ForEachChunk(db, status,
                                "DECLARE chunk NO SCROLL CURSOR FOR SELECT player, achievement FROM unlocks",
                                nullptr, 0, [&](const PgResult& rows) {
                                    for (int i = 0; i < rows.Rows(); ++i) {
                                        sink.OnUnlock(rows.Int(i, 0), rows.Text(i, 1));
                                    }
                                });
        if (!ok || !db.ExecScript(status, "COMMIT")) {
            return std::nullopt;
        }
        return Done{};
    });
}

} // namespace bl::server::pg

namespace bl::server {

// No connection is made here; a bad address shows up only when Start is called.
std::unique_ptr<Store> OpenPostgresStore(const std::string& url, std::string&) {
    return std::make_unique<pg::PgStore>(url);
}

} // namespace bl::server
