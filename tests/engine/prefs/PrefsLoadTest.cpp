// Saving and loading, and what loading does with files that fail: on real files and in a simulated folder.

#include "PrefsTestSupport.h"

#include "engine/core/Log.h"

#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>

namespace bl {
namespace {

using test::SampleEntries;
using test::TestKey;

// The two sets differ only in UnlockedLevelIndex, 1 against 4, which is enough to tell which save
// was loaded.
const PrefsEntries kOld = SampleEntries(1);
const PrefsEntries kNew = SampleEntries(4);

// Takes the bytes by value, so the caller's good file stays intact for the next bit. Bit 37 is
// byte 4 with mask 0x20.
std::vector<uint8_t> Flipped(std::vector<uint8_t> bytes, std::size_t bit) {
    bytes[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
    return bytes;
}

// Loads a simulated folder whose file holds `bad`, next to a good backup (or none), and checks that the
// backup or the defaults are used, and that the bad bytes are moved aside untouched.
void ExpectSetAside(const std::vector<uint8_t>& bad, bool withBackup, const std::string& what) {
    SimulatedPrefsFileSystem fs("/data");
    fs.PutFile(kPrefsFileName, bad);
    if (withBackup) {
        fs.PutFile(kPrefsBackupName, EncodePrefs(kOld, 1, TestKey()));
    }
    // Capturing starts before Load so that the count below includes whatever loading logs.
    LogCapture log;
    PlayerPrefs prefs("/data", TestKey(), fs);
    const PrefsLoadResult result = prefs.Load();

    EXPECT_EQ(result.source, withBackup ? PrefsSource::Backup : PrefsSource::None) << what;
    EXPECT_EQ(prefs.Entries(), withBackup ? kOld : PrefsEntries{}) << what;
    // Guards the index below. A failed ASSERT leaves only this helper, so a calling loop goes on
    // to its next case.
    ASSERT_EQ(result.movedAside.size(), 1u) << what;
    EXPECT_EQ(result.movedAside[0], "/data/prefs.bin.corrupt-1") << what;
    EXPECT_EQ(fs.FileBytes("prefs.bin.corrupt-1"), bad) << what;
    // Setting the file aside and falling back together give one line, not one each.
    EXPECT_EQ(log.Lines().size(), 1u) << what;
    if (withBackup) {
        // The file is written again from the backup.
        const PrefsDecoded rewritten = DecodePrefs(fs.FileBytes(kPrefsFileName).value(), TestKey());
        EXPECT_EQ(rewritten.status, PrefsFileStatus::Verified) << what;
        EXPECT_EQ(rewritten.entries, kOld) << what;
    } else {
        // Without a backup nothing is written in the file's place; defaults reach the disk only
        // through a later Save.
        EXPECT_FALSE(fs.FileBytes(kPrefsFileName)) << what;
    }
}

TEST(PrefsSaveLoad, RealFilesRoundTripAndKeepThePreviousAsBackup) {
    test::TempFolder dir;
    PlayerPrefs prefs(dir.Path(), TestKey());
    EXPECT_EQ(prefs.Load().source, PrefsSource::None);
    test::SetAll(prefs, kOld);
    ASSERT_TRUE(prefs.Save());
    test::SetAll(prefs, kNew);
    ASSERT_TRUE(prefs.Save());

    // The second save turned the first save's file into the backup, so it holds the old set.
    EXPECT_EQ(DecodePrefs(test::ReadBytes(dir / kPrefsBackupName), TestKey()).entries, kOld);
    EXPECT_FALSE(std::filesystem::exists(dir / kPrefsTempName));
    struct stat info {};
    ASSERT_EQ(::stat((dir / kPrefsFileName).c_str(), &info), 0);
    // The mask drops the file type bits; what remains must be read and write for the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    PlayerPrefs again(dir.Path(), TestKey());
    const PrefsLoadResult result = again.Load();
    EXPECT_EQ(result.source, PrefsSource::File);
    // Counts the two saves above, starting from 1 in an empty folder.
    EXPECT_EQ(result.generation, 2u);
    EXPECT_EQ(again.Entries(), kNew);
    // A new object continues from the loaded generation, so this save writes 3 even though no
    // value changed.
    ASSERT_TRUE(again.Save());
    EXPECT_EQ(DecodePrefs(test::ReadBytes(dir / kPrefsFileName), TestKey()).generation, 3u);
}

TEST(PrefsSaveLoad, AFreshFolderStartsEmptyWithoutALogLine) {
    SimulatedPrefsFileSystem fs("/data");
    LogCapture log;
    PlayerPrefs prefs("/data", TestKey(), fs);
    const PrefsLoadResult result = prefs.Load();
    EXPECT_FALSE(result.Verified());
    EXPECT_TRUE(prefs.Entries().empty());
    // Missing files are the normal state of a first start and must not be reported as a problem.
    EXPECT_TRUE(log.Lines().empty());
}

TEST(PrefsSaveLoad, AMissingFileIsRestoredFromTheBackup) {
    SimulatedPrefsFileSystem fs("/data");
    // Generation 5 makes the number written by the restore recognisable.
    fs.PutFile(kPrefsBackupName, EncodePrefs(kOld, 5, TestKey()));
    PlayerPrefs prefs("/data", TestKey(), fs);
    const PrefsLoadResult result = prefs.Load();
    EXPECT_EQ(result.source, PrefsSource::Backup);
    EXPECT_EQ(result.fileStatus, PrefsFileStatus::Missing);
    EXPECT_TRUE(result.movedAside.empty());
    const PrefsDecoded file = DecodePrefs(fs.FileBytes(kPrefsFileName).value(), TestKey());
    EXPECT_EQ(file.entries, kOld);
    // Restoring is a write of its own and advances the backup's generation from 5 to 6.
    EXPECT_EQ(file.generation, 6u);
}

TEST(PrefsSaveLoad, FileTruncatedAtEveryLengthFallsBackAndIsSetAside) {
    const std::vector<uint8_t> good = EncodePrefs(kNew, 2, TestKey());
    // Starts at 0: a file that exists but is empty is moved aside like other bad ones, not treated
    // as missing. The full length is left out because that file is good.
    for (std::size_t length = 0; length < good.size(); ++length) {
        const std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length));
        ExpectSetAside(cut, true, "length " + std::to_string(length));
    }
    // Thirty bytes keep the whole 20-byte header and cut the entries after 10 bytes.
    ExpectSetAside(std::vector<uint8_t>(good.begin(), good.begin() + 30), false, "no backup");
}

TEST(PrefsSaveLoad, FileWithAnyBitFlippedFallsBackAndIsSetAside) {
    const std::vector<uint8_t> good = EncodePrefs(kNew, 2, TestKey());
    for (std::size_t bit = 0; bit < good.size() * 8; ++bit) {
        ExpectSetAside(Flipped(good, bit), true, "bit " + std::to_string(bit));
    }
    // Each bit costs a complete load, so this pass only samples. As 37 shares no factor with 8,
    // successive steps still visit all eight positions within a byte.
    for (std::size_t bit = 0; bit < good.size() * 8; bit += 37) {
        ExpectSetAside(Flipped(good, bit), false, "no backup, bit " + std::to_string(bit));
    }
}

TEST(PrefsSaveLoad, RandomFilesGiveDefaultsAndAreBothSetAside) {
    std::mt19937 random(11);
    for (int round = 0; round < 100; ++round) {
        // Captures the generator by reference, so each call continues the sequence and the file
        // and backup get different contents. A length of 0 is possible and must be set aside too.
        auto randomBytes = [&] {
            std::vector<uint8_t> bytes(std::uniform_int_distribution<std::size_t>(0, 300)(random));
            for (uint8_t& b : bytes) {
                b = static_cast<uint8_t>(random());
            }
            return bytes;
        };
        SimulatedPrefsFileSystem fs("/data");
        const std::vector<uint8_t> file = randomBytes();
        const std::vector<uint8_t> backup = randomBytes();
        fs.PutFile(kPrefsFileName, file);
        fs.PutFile(kPrefsBackupName, backup);
        LogCapture log;
        PlayerPrefs prefs("/data", TestKey(), fs);
        EXPECT_FALSE(prefs.Load().Verified());
        EXPECT_TRUE(prefs.Entries().empty());
        EXPECT_EQ(fs.FileBytes("prefs.bin.corrupt-1"), file);
        EXPECT_EQ(fs.FileBytes("prefs.bin.bak.corrupt-1"), backup);
        // One line covers both failures, which the total below confirms.
        EXPECT_EQ(log.Count("starting from defaults"), 1);
        EXPECT_EQ(log.Lines().size(), 1u);
    }
}

TEST(PrefsSaveLoad, SetAsideNeverReplacesAnEarlierCopy) {
    SimulatedPrefsFileSystem fs("/data");
    // Numbers 1 and 2 are taken by the copies below, so the bad file must go to 3 and the earlier
    // copies keep their bytes.
    fs.PutFile(kPrefsFileName, {1, 2, 3});
    fs.PutFile("prefs.bin.corrupt-1", {4});
    fs.PutFile("prefs.bin.corrupt-2", {5});
    PlayerPrefs prefs("/data", TestKey(), fs);
    const PrefsLoadResult result = prefs.Load();
    ASSERT_EQ(result.movedAside.size(), 1u);
    EXPECT_EQ(result.movedAside[0], "/data/prefs.bin.corrupt-3");
    EXPECT_EQ(fs.FileBytes("prefs.bin.corrupt-1"), std::vector<uint8_t>{4});
    EXPECT_EQ(fs.FileBytes("prefs.bin.corrupt-3"), (std::vector<uint8_t>{1, 2, 3}));
}

TEST(PrefsSaveLoad, AFileThatCannotBeSetAsideIsNeitherReplacedNorMadeTheBackup) {
    const std::vector<uint8_t> bad = {9, 9, 9};
    SimulatedPrefsFileSystem fs("/data");
    fs.PutFile(kPrefsFileName, bad);
    fs.PutFile(kPrefsBackupName, EncodePrefs(kOld, 1, TestKey()));
    // Switched on after the files are in place. Load can still read the backup but cannot move the
    // bad file, which therefore stays where it was.
    fs.SetReadOnly(true);
    PlayerPrefs prefs("/data", TestKey(), fs);
    EXPECT_EQ(prefs.Load().source, PrefsSource::Backup);
    EXPECT_EQ(prefs.Entries(), kOld);
    EXPECT_EQ(fs.FileBytes(kPrefsFileName), bad);

    fs.SetReadOnly(false);
    prefs.SetInt("UnlockedLevelIndex", 9);
    // Now that the folder is writable, Save has to move the bad file aside before writing. Had it
    // treated that file as the previous save, the bad bytes would have replaced the good backup,
    // which the checks below rule out.
    ASSERT_TRUE(prefs.Save());
    EXPECT_EQ(fs.FileBytes("prefs.bin.corrupt-1"), bad);
    EXPECT_EQ(DecodePrefs(fs.FileBytes(kPrefsBackupName).value(), TestKey()).entries, kOld);
    EXPECT_EQ(DecodePrefs(fs.FileBytes(kPrefsFileName).value(), TestKey()).entries.at("UnlockedLevelIndex"),
              PrefsValue(9));
}

TEST(PrefsSaveLoad, WithoutAKeyFilesAreNeitherReadNorTouched) {
    test::TempFolder dir;
    {
        PlayerPrefs writer(dir.Path(), TestKey());
        test::SetAll(writer, kOld);
        ASSERT_TRUE(writer.Save());
        // The second save creates the backup, so there are two files to compare afterwards.
        ASSERT_TRUE(writer.Save());
    }
    const std::vector<uint8_t> file = test::ReadBytes(dir / kPrefsFileName);
    const std::vector<uint8_t> backup = test::ReadBytes(dir / kPrefsBackupName);

    LogCapture log;
    PlayerPrefs prefs(dir.Path(), std::nullopt);
    const PrefsLoadResult result = prefs.Load();
    EXPECT_TRUE(result.keyMissing);
    EXPECT_TRUE(prefs.Entries().empty());
    prefs.SetInt("UnlockedLevelIndex", 7);
    // Save reports failure without a key, yet the value set above stays readable in memory.
    EXPECT_FALSE(prefs.Save());
    EXPECT_EQ(prefs.GetInt("UnlockedLevelIndex", 0), 7);

    EXPECT_EQ(test::ReadBytes(dir / kPrefsFileName), file);
    EXPECT_EQ(test::ReadBytes(dir / kPrefsBackupName), backup);
    // Exactly the two original files: no temporary file and no set-aside copy was left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2);
    EXPECT_TRUE(log.Lines().empty());
}

// Real files of every kind that is not ours, in the file's place, next to a good backup.
TEST(PrefsSaveLoad, RealFilesThatAreNotPreferencesAreSetAsideWithoutHarm) {
    // Plain function pointers suffice because the lambdas in the table capture nothing. One
    // creates the object at the file's path, the other checks that the moved object is still of
    // the same kind or size.
    struct Case {
        const char* name;
        void (*make)(const std::filesystem::path& file);
        bool (*stillThere)(const std::filesystem::path& movedTo);
    };
    // Several of these would do harm if simply opened and read. Opening a FIFO for reading
    // normally blocks until a writer appears, and the sparse file would fill 2 GiB of memory. The
    // link points at the good backup, so following it would verify; it has to be refused for being
    // a link, and the link itself is what gets moved.
    const Case cases[] = {
        {"directory", [](const auto& f) { std::filesystem::create_directory(f); },
         [](const auto& m) { return std::filesystem::is_directory(m); }},
        {"fifo", [](const auto& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); },
         [](const auto& m) { return std::filesystem::is_fifo(m); }},
        {"2 GiB sparse file",
         [](const auto& f) {
             test::WriteBytes(f, {});
             // Growing the file this way writes no data, so it takes hardly any disk space where
             // sparse files are supported.
             std::filesystem::resize_file(f, uint64_t{2} << 30);
         },
         [](const auto& m) { return std::filesystem::file_size(m) == uint64_t{2} << 30; }},
        {"just over 64 KiB",
         [](const auto& f) { test::WriteBytes(f, std::vector<uint8_t>(kPrefsMaxFileBytes + 1, 0)); },
         [](const auto& m) { return std::filesystem::file_size(m) == kPrefsMaxFileBytes + 1; }},
        {"symbolic link to a good file",
         [](const auto& f) { std::filesystem::create_symlink(f.parent_path() / kPrefsBackupName, f); },
         [](const auto& m) { return std::filesystem::is_symlink(m); }},
        {"truncated header", [](const auto& f) { test::WriteBytes(f, {'B', 'L', 'P', 'F', 1}); },
         [](const auto& m) { return std::filesystem::file_size(m) == 5; }},
        {"empty file", [](const auto& f) { test::WriteBytes(f, {}); },
         [](const auto& m) { return std::filesystem::file_size(m) == 0; }},
    };
    for (const Case& c : cases) {
        test::TempFolder dir;
        test::WriteBytes(dir / kPrefsBackupName, EncodePrefs(kOld, 1, TestKey()));
        c.make(dir / kPrefsFileName);

        LogCapture log;
        PlayerPrefs prefs(dir.Path(), TestKey());
        const PrefsLoadResult result = prefs.Load();
        EXPECT_EQ(result.source, PrefsSource::Backup) << c.name;
        EXPECT_EQ(prefs.Entries(), kOld) << c.name;
        EXPECT_EQ(log.Lines().size(), 1u) << c.name;
        ASSERT_EQ(result.movedAside.size(), 1u) << c.name;
        EXPECT_TRUE(c.stillThere(result.movedAside[0])) << c.name;
        // The place was free again after the move, so a regular file with the backup's entries now
        // stands there.
        EXPECT_EQ(DecodePrefs(test::ReadBytes(dir / kPrefsFileName), TestKey()).entries, kOld) << c.name;
    }
}

TEST(PrefsSaveLoad, ABackupThatIsAFifoGivesDefaults) {
    test::TempFolder dir;
    // The main file is missing, so Load has to turn to the backup and must return without waiting
    // for a writer.
    ASSERT_EQ(::mkfifo((dir / kPrefsBackupName).c_str(), 0600), 0);
    PlayerPrefs prefs(dir.Path(), TestKey());
    const PrefsLoadResult result = prefs.Load();
    EXPECT_FALSE(result.Verified());
    EXPECT_EQ(result.backupStatus, PrefsFileStatus::NotRegular);
    EXPECT_TRUE(std::filesystem::is_fifo(dir / "prefs.bin.bak.corrupt-1"));
}

} // namespace
} // namespace bl
