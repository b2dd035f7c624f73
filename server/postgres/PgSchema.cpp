#include "server/postgres/PgSchema.h"

#include <array>
#include <optional>

namespace bl::server::pg {
namespace {

// Times are milliseconds since the Unix epoch, as the store's interface has them. Players' keys come
// from one sequence, so they are unique across every node and ordered by creation.
//
// A player's bests row is rewritten at every improvement: room left in its page lets PostgreSQL update it
// in place (a HOT update, no new index entry), so that a busy player's row does not grow a chain of
// dead versions that every lookup walks.
//
// The writer locks the players of a batch first, so the rows of one player are only ever written by one
// transaction at a time, in the order the transactions commit.
constexpr const char* kVersion1 = R"sql(
CREATE TABLE players (
    key        BIGSERIAL PRIMARY KEY,
    id         TEXT   NOT NULL UNIQUE,
    name       TEXT   NOT NULL,
    token_hash BYTEA  NOT NULL UNIQUE,
    created    BIGINT NOT NULL
);
CREATE TABLE bests (
    player       BIGINT NOT NULL REFERENCES players (key) ON DELETE CASCADE,
    board        TEXT   NOT NULL,
    all_score    BIGINT NOT NULL,
    all_reached  BIGINT NOT NULL,
    week_score   BIGINT NOT NULL,
    week_reached BIGINT NOT NULL,
    week_start   BIGINT NOT NULL,
    PRIMARY KEY (player, board)
) WITH (fillfactor = 70, autovacuum_vacuum_scale_factor = 0.02);
CREATE TABLE submissions (
    player    BIGINT  NOT NULL REFERENCES players (key) ON DELETE CASCADE,
    board     TEXT    NOT NULL,
    key       TEXT    NOT NULL,
    score     BIGINT  NOT NULL,
    replay    TEXT,
    at        BIGINT  NOT NULL,
    best      BIGINT  NOT NULL,
    improved  BOOLEAN NOT NULL,
    all_rank  BIGINT  NOT NULL,
    all_of    BIGINT  NOT NULL,
    week_rank BIGINT  NOT NULL,
    week_of   BIGINT  NOT NULL,
    PRIMARY KEY (player, board, key)
);
CREATE TABLE unlocks (
    player      BIGINT NOT NULL REFERENCES players (key) ON DELETE CASCADE,
    achievement TEXT   NOT NULL,
    unlocked_at BIGINT NOT NULL,
    PRIMARY KEY (player, achievement)
);
CREATE TABLE events (
    id           BIGSERIAL PRIMARY KEY,
    analytics_id TEXT   NOT NULL,
    name         TEXT   NOT NULL,
    at           BIGINT NOT NULL,
    fields       TEXT   NOT NULL,
    received     BIGINT NOT NULL
);
CREATE INDEX events_by_analytics_id ON events (analytics_id);
CREATE INDEX events_by_name ON events (name);
-- What a deletion answered; nothing that names the player or the analytics id.
CREATE TABLE deletions (
    receipt    TEXT   PRIMARY KEY,
    kind       TEXT   NOT NULL,
    deleted_at BIGINT NOT NULL
);

-- One submission's effect on the bests, in one round trip: 'repeated' with the first answer for a key
-- seen before, 'gone' when the player has been deleted, else 'new' with the bests as they now are and
-- which of them changed. The caller adds the submission's row, with its ranks, at the end of the batch.
CREATE FUNCTION bl_submit_score(p_player BIGINT, p_board TEXT, p_score BIGINT, p_key TEXT, p_now BIGINT,
                                p_week_start BIGINT,
                                OUT outcome TEXT, OUT best BIGINT, OUT improved BOOLEAN,
                                OUT all_rank BIGINT, OUT all_of BIGINT, OUT week_rank BIGINT,
                                OUT week_of BIGINT, OUT all_changed BOOLEAN, OUT all_reached BIGINT,
                                OUT week_changed BOOLEAN, OUT week_score BIGINT, OUT week_reached BIGINT)
LANGUAGE plpgsql AS $$
#variable_conflict use_column
DECLARE
    old RECORD;
BEGIN
    all_changed := false;
    week_changed := false;
    SELECT s.best, s.improved, s.all_rank, s.all_of, s.week_rank, s.week_of
      INTO best, improved, all_rank, all_of, week_rank, week_of
      FROM submissions s WHERE s.player = p_player AND s.board = p_board AND s.key = p_key;
    IF FOUND THEN
        outcome := 'repeated';
        RETURN;
    END IF;
    PERFORM 1 FROM players WHERE key = p_player;
    IF NOT FOUND THEN
        outcome := 'gone';
        RETURN;
    END IF;
    outcome := 'new';
    best := p_score;
    all_reached := p_now;
    week_score := p_score;
    week_reached := p_now;
    all_changed := true;
    week_changed := true;
    SELECT b.all_score, b.all_reached, b.week_score, b.week_reached, b.week_start INTO old
      FROM bests b WHERE b.player = p_player AND b.board = p_board;
    IF FOUND THEN
        IF old.all_score >= p_score THEN
            all_changed := false;
            best := old.all_score;
            all_reached := old.all_reached;
        END IF;
        IF old.week_start = p_week_start AND old.week_score >= p_score THEN
            week_changed := false;
            week_score := old.week_score;
            week_reached := old.week_reached;
        END IF;
    END IF;
    improved := all_changed;
    IF all_changed OR week_changed THEN
        INSERT INTO bests VALUES (p_player, p_board, best, all_reached, week_score, week_reached, p_week_start)
            ON CONFLICT (player, board) DO UPDATE SET
                all_score = EXCLUDED.all_score, all_reached = EXCLUDED.all_reached,
                week_score = EXCLUDED.week_score, week_reached = EXCLUDED.week_reached,
                week_start = EXCLUDED.week_start;
    END IF;
END
$$;

-- A batch's submissions in one call, in order: row n answers the n-th.
CREATE FUNCTION bl_submit_scores(p_players BIGINT[], p_boards TEXT[], p_scores BIGINT[], p_keys TEXT[],
                                 p_nows BIGINT[], p_week_starts BIGINT[])
RETURNS TABLE (n INTEGER, outcome TEXT, best BIGINT, improved BOOLEAN, all_rank BIGINT, all_of BIGINT,
               week_rank BIGINT, week_of BIGINT, all_changed BOOLEAN, all_reached BIGINT,
               week_changed BOOLEAN, week_score BIGINT, week_reached BIGINT)
LANGUAGE plpgsql AS $$
DECLARE
    r RECORD;
BEGIN
    FOR i IN 1 .. coalesce(array_length(p_players, 1), 0) LOOP
        SELECT * INTO r FROM bl_submit_score(p_players[i], p_boards[i], p_scores[i], p_keys[i], p_nows[i],
                                             p_week_starts[i]);
        n := i;
        outcome := r.outcome;
        best := r.best;
        improved := r.improved;
        all_rank := r.all_rank;
        all_of := r.all_of;
        week_rank := r.week_rank;
        week_of := r.week_of;
        all_changed := r.all_changed;
        all_reached := r.all_reached;
        week_changed := r.week_changed;
        week_score := r.week_score;
        week_reached := r.week_reached;
        RETURN NEXT;
    END LOOP;
END
$$;
)sql";

// The submissions' functions keep their plans for the life of the writer's connection. A plan made while
// `submissions` was empty (a new database that was vacuumed, or analyzed while empty) scans the table for
// a key instead of using its primary key, and goes on doing so as the table grows, until the next
// analyze happens to replace it: every submission then reads every stored one. Every query of these
// functions is a lookup by key, so their plans never take a sequential scan. The setting is the batch
// function's (once a batch), and holds for bl_submit_score, which only it calls, while it runs.
constexpr const char* kVersion2 = R"sql(
ALTER FUNCTION bl_submit_scores(BIGINT[], TEXT[], BIGINT[], TEXT[], BIGINT[], BIGINT[])
    SET enable_seqscan = off;
)sql";

// Bests proven by a replay the server re-simulated; only those are ranked. Bests kept before replays came
// with submissions had no proof, so they stay unverified until their player sends one. The submissions'
// functions take the submission's verdict: a higher score replaces a best, an equal verified one proves
// an unverified best (reached then).
constexpr const char* kVersion3 = R"sql(
ALTER TABLE bests ADD COLUMN all_verified BOOLEAN NOT NULL DEFAULT false,
                  ADD COLUMN week_verified BOOLEAN NOT NULL DEFAULT false;
ALTER TABLE submissions ADD COLUMN verified BOOLEAN NOT NULL DEFAULT false;
DROP FUNCTION bl_submit_scores(BIGINT[], TEXT[], BIGINT[], TEXT[], BIGINT[], BIGINT[]);
DROP FUNCTION bl_submit_score(BIGINT, TEXT, BIGINT, TEXT, BIGINT, BIGINT);

CREATE FUNCTION bl_submit_score(p_player BIGINT, p_board TEXT, p_score BIGINT, p_key TEXT, p_now BIGINT,
                                p_week_start BIGINT, p_verified BOOLEAN,
                                OUT outcome TEXT, OUT best BIGINT, OUT improved BOOLEAN,
                                OUT all_rank BIGINT, OUT all_of BIGINT, OUT week_rank BIGINT,
                                OUT week_of BIGINT, OUT all_changed BOOLEAN, OUT all_reached BIGINT,
                                OUT week_changed BOOLEAN, OUT week_score BIGINT, OUT week_reached BIGINT,
                                OUT all_verified BOOLEAN, OUT week_verified BOOLEAN)
LANGUAGE plpgsql AS $$
#variable_conflict use_column
DECLARE
    old RECORD;
BEGIN
    all_changed := false;
    week_changed := false;
    SELECT s.best, s.improved, s.all_rank, s.all_of, s.week_rank, s.week_of
      INTO best, improved, all_rank, all_of, week_rank, week_of
      FROM submissions s WHERE s.player = p_player AND s.board = p_board AND s.key = p_key;
    IF FOUND THEN
        outcome := 'repeated';
        RETURN;
    END IF;
    PERFORM 1 FROM players WHERE key = p_player;
    IF NOT FOUND THEN
        outcome := 'gone';
        RETURN;
    END IF;
    outcome := 'new';
    best := p_score;
    all_reached := p_now;
    all_verified := p_verified;
    week_score := p_score;
    week_reached := p_now;
    week_verified := p_verified;
    all_changed := true;
    week_changed := true;
    SELECT b.all_score, b.all_reached, b.week_score, b.week_reached, b.week_start, b.all_verified,
           b.week_verified INTO old
      FROM bests b WHERE b.player = p_player AND b.board = p_board;
    IF FOUND THEN
        IF NOT (p_score > old.all_score OR (p_score = old.all_score AND p_verified AND NOT old.all_verified)) THEN
            all_changed := false;
            best := old.all_score;
            all_reached := old.all_reached;
            all_verified := old.all_verified;
        END IF;
        IF old.week_start = p_week_start AND
           NOT (p_score > old.week_score OR (p_score = old.week_score AND p_verified AND NOT old.week_verified)) THEN
            week_changed := false;
            week_score := old.week_score;
            week_reached := old.week_reached;
            week_verified := old.week_verified;
        END IF;
    END IF;
    improved := all_changed;
    IF all_changed OR week_changed THEN
        INSERT INTO bests (player, board, all_score, all_reached, week_score, week_reached, week_start,
                           all_verified, week_verified)
            VALUES (p_player, p_board, best, all_reached, week_score, week_reached, p_week_start,
                    all_verified, week_verified)
            ON CONFLICT (player, board) DO UPDATE SET
                all_score = EXCLUDED.all_score, all_reached = EXCLUDED.all_reached,
                week_score = EXCLUDED.week_score, week_reached = EXCLUDED.week_reached,
                week_start = EXCLUDED.week_start, all_verified = EXCLUDED.all_verified,
                week_verified = EXCLUDED.week_verified;
    END IF;
END
$$;

CREATE FUNCTION bl_submit_scores(p_players BIGINT[], p_boards TEXT[], p_scores BIGINT[], p_keys TEXT[],
                                 p_nows BIGINT[], p_week_starts BIGINT[], p_verifieds BOOLEAN[])
RETURNS TABLE (n INTEGER, outcome TEXT, best BIGINT, improved BOOLEAN, all_rank BIGINT, all_of BIGINT,
               week_rank BIGINT, week_of BIGINT, all_changed BOOLEAN, all_reached BIGINT,
               week_changed BOOLEAN, week_score BIGINT, week_reached BIGINT, all_verified BOOLEAN,
               week_verified BOOLEAN)
LANGUAGE plpgsql SET enable_seqscan = off AS $$
DECLARE
    r RECORD;
BEGIN
    FOR i IN 1 .. coalesce(array_length(p_players, 1), 0) LOOP
        SELECT * INTO r FROM bl_submit_score(p_players[i], p_boards[i], p_scores[i], p_keys[i], p_nows[i],
                                             p_week_starts[i], p_verifieds[i]);
        n := i;
        outcome := r.outcome;
        best := r.best;
        improved := r.improved;
        all_rank := r.all_rank;
        all_of := r.all_of;
        week_rank := r.week_rank;
        week_of := r.week_of;
        all_changed := r.all_changed;
        all_reached := r.all_reached;
        week_changed := r.week_changed;
        week_score := r.week_score;
        week_reached := r.week_reached;
        all_verified := r.all_verified;
        week_verified := r.week_verified;
        RETURN NEXT;
    END LOOP;
END
$$;
)sql";

constexpr std::array<const char*, 3> kMigrations{kVersion1, kVersion2, kVersion3};

// Any number that no other user of the database takes: it names the lock that orders migrations.
constexpr const char* kMigrationLock = "SELECT pg_advisory_xact_lock(7305186410123)";

} // namespace

int SchemaVersion() {
    return static_cast<int>(kMigrations.size());
}

bool Migrate(PgConnection& connection, std::string& why) {
    PgStatus status;
    const auto fail = [&](const std::string& what) {
        why = what + ": " + status.message;
        connection.ExecScript(status, "ROLLBACK");
        return false;
    };
    if (!connection.ExecScript(status, "BEGIN")) {
        return fail("cannot reach the database");
    }
    if (!connection.ExecScript(status, kMigrationLock) ||
        !connection.ExecScript(status, "CREATE TABLE IF NOT EXISTS schema_migrations ("
                                       " version INTEGER PRIMARY KEY,"
                                       " applied_at TIMESTAMPTZ NOT NULL DEFAULT now())")) {
        return fail("cannot read the schema version");
    }
    std::optional<PgResult> current =
        connection.Exec(status, "SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
    if (!current) {
        return fail("cannot read the schema version");
    }
    const int64_t version = current->Int(0, 0);
    if (version > SchemaVersion()) {
        why = "the database's schema is version " + std::to_string(version) + ", newer than this build's (" +
              std::to_string(SchemaVersion()) + ")";
        connection.ExecScript(status, "ROLLBACK");
        return false;
    }
    for (int next = static_cast<int>(version) + 1; next <= SchemaVersion(); ++next) {
        if (!connection.ExecScript(status, kMigrations[static_cast<std::size_t>(next - 1)]) ||
            !connection.Exec(status, "INSERT INTO schema_migrations (version) VALUES ($1)", next)) {
            return fail("migration " + std::to_string(next) + " failed");
        }
    }
    if (!connection.ExecScript(status, "COMMIT")) {
        return fail("the migrations did not commit");
    }
    return true;
}

} // namespace bl::server::pg
