/*
 * Checks the values held by a PlayerPrefs store: typed reads with defaults, replacing and
 * deleting, limits on keys and total size, the observer and the process-wide default. The fixture
 * gives each test a fresh store on a simulated file system, so no real disk is touched. Refusals
 * and wrong-type reads are seen through their log lines and through what the store still holds.
 */
#include "PrefsTestSupport.h"

#include "engine/core/Log.h"

#include <gtest/gtest.h>

namespace bl {
namespace {

using test::TestKey;

// An owned copy of one observer call. The observer gets a string_view and a pointer, which need
// not outlive the call, so both are copied; a null pointer becomes nullopt.
struct Record {
    PrefsOp op;
    std::string key;
    std::optional<PrefsValue> value;

    bool operator==(const Record&) const = default;
};

class PlayerPrefsValues : public ::testing::Test {
protected:
    // Must stay declared before prefs: members are built in declaration order and destroyed in
    // reverse, and prefs is constructed with this file system.
    SimulatedPrefsFileSystem fs{"/data"};
    PlayerPrefs prefs{"/data", TestKey(), fs};
};

TEST_F(PlayerPrefsValues, MissingKeysGiveTheCallersDefault) {
    EXPECT_FALSE(prefs.HasKey("Music"));
    EXPECT_TRUE(prefs.GetBool("Music", true));
    EXPECT_FALSE(prefs.GetBool("Music", false));
    EXPECT_EQ(prefs.GetInt("UnlockedLevelIndex", -1), -1);
}

TEST_F(PlayerPrefsValues, SetReplacesValueAndTypeDeleteRemoves) {
    prefs.SetInt("Level_3", 70);
    prefs.SetInt("Level_3", 85);
    EXPECT_TRUE(prefs.HasKey("Level_3"));
    EXPECT_EQ(prefs.GetInt("Level_3", -1), 85);

    // A set may change the type as well as the value, and the boolean read then finds it without
    // falling back to its default.
    prefs.SetBool("Level_3", true);
    EXPECT_TRUE(prefs.GetBool("Level_3", false));

    prefs.DeleteKey("Level_3");
    EXPECT_FALSE(prefs.HasKey("Level_3"));
    EXPECT_EQ(prefs.GetInt("Level_3", -1), -1);
    // Deleting a key that is already gone does nothing.
    prefs.DeleteKey("Level_3");
    EXPECT_TRUE(prefs.Entries().empty());
}

TEST_F(PlayerPrefsValues, WrongTypeGivesDefaultLogsOnceAndKeepsTheValue) {
    prefs.SetInt("Music", 1);
    prefs.SetBool("Audio", false);
    LogCapture log;

    // Reading with both defaults shows that the stored 1 is not converted to true: each call
    // returns its own default.
    EXPECT_TRUE(prefs.GetBool("Music", true));
    EXPECT_FALSE(prefs.GetBool("Music", false));
    EXPECT_EQ(prefs.GetInt("Audio", 42), 42);
    EXPECT_EQ(prefs.GetInt("Audio", 42), 42);

    // Four wrong reads give two lines, one for each key.
    EXPECT_EQ(log.Lines().size(), 2u);
    EXPECT_EQ(log.Count("\"Music\" holds an integer but was read as a boolean"), 1);
    EXPECT_EQ(log.Count("\"Audio\" holds a boolean but was read as an integer"), 1);
    EXPECT_EQ(prefs.GetInt("Music", 0), 1);
    EXPECT_FALSE(prefs.GetBool("Audio", true));
}

TEST_F(PlayerPrefsValues, RefusesEmptyAndOverlongKeysWithALogLine) {
    LogCapture log;
    prefs.SetInt("", 1);
    prefs.SetBool(std::string(kPrefsMaxKeyBytes + 1, 'k'), true);
    EXPECT_TRUE(prefs.Entries().empty());
    EXPECT_EQ(log.Count("refused a key of 0 bytes"), 1);
    EXPECT_EQ(log.Count("refused a key of 257 bytes"), 1);

    // The limit itself is allowed: 256 bytes are kept, while the 257 above were refused.
    prefs.SetBool(std::string(kPrefsMaxKeyBytes, 'k'), true);
    EXPECT_TRUE(prefs.HasKey(std::string(kPrefsMaxKeyBytes, 'k')));
}

TEST_F(PlayerPrefsValues, NeverGrowsPastWhatLoadingAccepts) {
    LogCapture log;
    int added = 0;
    // Keys are 201 to 203 bytes long, so 1000 of them would need over 200,000 bytes and the 64 KiB
    // limit must stop the loop well before its end.
    for (; added < 1000; ++added) {
        const std::string key = std::to_string(added) + std::string(200, 'x');
        prefs.SetInt(key, added);
        // The missing key is the sign that the set was refused; the entries added earlier stay.
        if (!prefs.HasKey(key)) {
            break;
        }
    }
    EXPECT_LT(added, 1000);
    EXPECT_EQ(log.Count("would grow over 64 KiB"), 1);
    EXPECT_LE(EncodedPrefsBytes(prefs.Entries()), kPrefsMaxFileBytes);

    // What is kept still saves and loads back whole.
    ASSERT_TRUE(prefs.Save());
    PlayerPrefs again("/data", TestKey(), fs);
    // Loading from the main file, rather than falling back elsewhere, shows that a store filled to
    // its limit is still accepted.
    EXPECT_EQ(again.Load().source, PrefsSource::File);
    EXPECT_EQ(again.Entries(), prefs.Entries());
}

TEST_F(PlayerPrefsValues, ObserverSeesSetsDeletesAndSaves) {
    std::vector<Record> records;
    prefs.SetObserver([&](PrefsOp op, std::string_view key, const PrefsValue* value) {
        records.push_back({op, std::string(key), value ? std::optional(*value) : std::nullopt});
    });
    prefs.SetInt("UnlockedLevelIndex", 4);
    prefs.SetBool("Music", false);
    prefs.SetInt("", 1); // refused, not reported
    prefs.DeleteKey("Music");
    prefs.Save();

    // A delete carries its key but no value, and a save carries neither. The refused empty key
    // leaves no record between the two sets and the delete.
    const std::vector<Record> expected = {
        {PrefsOp::Set, "UnlockedLevelIndex", PrefsValue(4)},
        {PrefsOp::Set, "Music", PrefsValue(false)},
        {PrefsOp::Delete, "Music", std::nullopt},
        {PrefsOp::Save, "", std::nullopt},
    };
    EXPECT_EQ(records, expected);

    // An empty function removes the observer, so the set after it adds no record.
    prefs.SetObserver({});
    prefs.SetInt("UnlockedLevelIndex", 5);
    EXPECT_EQ(records.size(), expected.size());
}

// The callback replaces the very function that is running, so the store has to cope with its
// observer changing during the call. The second set finds no observer and the count stays at 1.
TEST_F(PlayerPrefsValues, ObserverMayRemoveItselfWhileCalled) {
    int calls = 0;
    prefs.SetObserver([&](PrefsOp, std::string_view, const PrefsValue*) {
        ++calls;
        prefs.SetObserver({});
    });
    prefs.SetInt("a", 1);
    prefs.SetInt("a", 2);
    EXPECT_EQ(calls, 1);
}

TEST(PlayerPrefsDefault, FallsBackToAStoreInMemoryOnly) {
    // Drops any default installed earlier, so that Default() gives the fallback store.
    PlayerPrefs::SetDefault(nullptr);
    PlayerPrefs& memoryOnly = PlayerPrefs::Default();
    EXPECT_TRUE(memoryOnly.Folder().empty());
    memoryOnly.SetInt("PrefsDefaultTest", 9);
    EXPECT_EQ(PlayerPrefs::Default().GetInt("PrefsDefaultTest", 0), 9);
    EXPECT_FALSE(memoryOnly.Save());
    // The fallback store outlives this test, so its key is removed rather than left for later
    // users of Default().
    memoryOnly.DeleteKey("PrefsDefaultTest");

    // Declared outside the block so that it outlives the store using it.
    SimulatedPrefsFileSystem fs("/data");
    {
        PlayerPrefs installed("/data", TestKey(), fs);
        PlayerPrefs::SetDefault(&installed);
        EXPECT_EQ(&PlayerPrefs::Default(), &installed);
    }
    // Destroyed while installed: the default is the memory store again, not a dangling one.
    EXPECT_EQ(&PlayerPrefs::Default(), &memoryOnly);
}

} // namespace
} // namespace bl
