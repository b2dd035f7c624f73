// What only the SQLite store has: a batch that cannot commit (another process holds the database's
// write lock past the busy timeout) fails every write in it, changes nothing, and the store goes on.

#include "TestSupport.h"
#include "server/Secrets.h"
#include "server/SqliteStore.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace bl::server::test {
namespace {

TEST(SqliteStore, ABatchThatCannotCommitFailsItsWritesAndLeavesNothingHalfDone) {
    ASSERT_TRUE(InitSecrets());
    TempFolder folder;
    const std::string path = folder.String() + "/locked.db";
    RecordingListener listener;
    SqliteStore store(path);
    store.SetListener(&listener);
    std::string why;
    ASSERT_TRUE(store.Start(why)) << why;

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    const StoreResult<PlayerRecord> refused = Await<PlayerRecord>([&](Completion<PlayerRecord> done) {
        store.CreatePlayer({NewPlayerId(), "Mate Reef 1000", HashToken("locked-token-0123456789ab"), 1},
                           std::move(done));
    });
    EXPECT_FALSE(refused.Ok());
    EXPECT_TRUE(listener.Lines().empty());
    ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);

    EXPECT_FALSE(store.FindPlayerByToken(HashToken("locked-token-0123456789ab")).value->has_value());
    const StoreResult<PlayerRecord> accepted = Await<PlayerRecord>([&](Completion<PlayerRecord> done) {
        store.CreatePlayer({NewPlayerId(), "Mate Reef 2000", HashToken("later-token-0123456789abc"), 2},
                           std::move(done));
    });
    EXPECT_TRUE(accepted.Ok()) << accepted.fault.message;
    store.Stop();
}

} // namespace
} // namespace bl::server::test
