// Saves that fail (full disk, I/O errors, a read-only or missing folder) and saves cut by a power failure.

#include "PrefsTestSupport.h"

#include "engine/core/Log.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <system_error>

namespace bl {
namespace {

using Step = SimulatedPrefsFileSystem::Step;
using test::SampleEntries;
using test::TestKey;

const PrefsEntries kOld = SampleEntries(1);
const PrefsEntries kNew = [] {
    PrefsEntries entries = SampleEntries(5);
    entries["Level_3"] = 64;
    entries.erase("Level_2");
    return entries;
}();

// What a store on `fs` loads after a restart.
PrefsEntries LoadedAfterRestart(SimulatedPrefsFileSystem& fs, PrefsLoadResult* result = nullptr) {
    PlayerPrefs prefs(fs.Folder(), TestKey(), fs);
    const PrefsLoadResult loaded = prefs.Load();
    if (result != nullptr) {
        *result = loaded;
    }
    return prefs.Entries();
}

// What the disk holds: the folder as a power cut right now would leave it.
PrefsEntries OnDisk(const SimulatedPrefsFileSystem& fs) {
    SimulatedPrefsFileSystem cut = fs;
    cut.CutPowerNow();
    cut.Restart();
    return LoadedAfterRestart(cut);
}

// A store on a folder where two saves have left kOld in the file and in the backup.
SimulatedPrefsFileSystem SavedTwice(const PrefsEntries& entries = kOld) {
    SimulatedPrefsFileSystem fs("/data");
    PlayerPrefs prefs("/data", TestKey(), fs);
    test::SetAll(prefs, entries);
    EXPECT_TRUE(prefs.Save());
    EXPECT_TRUE(prefs.Save());
    return fs;
}

// Brings a loaded store from what it holds to `entries`.
void ChangeTo(PlayerPrefs& prefs, const PrefsEntries& entries) {
    const PrefsEntries before = prefs.Entries();
    for (const auto& [key, value] : before) {
        if (!entries.contains(key)) {
            prefs.DeleteKey(key);
        }
    }
    test::SetAll(prefs, entries);
}

struct FaultCase {
    const char* name;
    Step step;
    int error;
    int skip;
};

class PrefsSaveFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(PrefsSaveFault, KeepsValuesInMemoryAndTheOldFileAndLogsOneLine) {
    const FaultCase& c = GetParam();
    SimulatedPrefsFileSystem fs = SavedTwice();
    PlayerPrefs prefs("/data", TestKey(), fs);
    prefs.Load();
    ChangeTo(prefs, kNew);

    fs.FailNext(c.step, c.error, c.skip);
    LogCapture log;
    EXPECT_FALSE(prefs.Save());
    EXPECT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Count(std::generic_category().message(c.error)), 1);
    EXPECT_EQ(prefs.Entries(), kNew);
    EXPECT_FALSE(fs.FileBytes(kPrefsTempName)) << "the temporary file is removed";

    EXPECT_EQ(OnDisk(fs), kOld);
    // Only a failed folder flush leaves the new file in view: renamed, but not yet certain to stay.
    SimulatedPrefsFileSystem restarted = fs;
    EXPECT_EQ(LoadedAfterRestart(restarted), c.step == Step::FlushFolder ? kNew : kOld);

    // Nothing of the failed save is trusted: the next one writes everything again and reaches the disk.
    ASSERT_TRUE(prefs.Save());
    EXPECT_EQ(OnDisk(fs), kNew);
}

INSTANTIATE_TEST_SUITE_P(
    EachStep, PrefsSaveFault,
    ::testing::Values(FaultCase{"RemoveOldTemp", Step::Remove, EACCES, 0},
                      FaultCase{"CreateNoSpace", Step::Create, ENOSPC, 0},
                      FaultCase{"WriteNoSpace", Step::Write, ENOSPC, 0},
                      FaultCase{"WriteIoError", Step::Write, EIO, 0},
                      FaultCase{"FlushIoError", Step::Flush, EIO, 0},
                      FaultCase{"FlushNoSpace", Step::Flush, ENOSPC, 0},
                      FaultCase{"RenameFileToBackup", Step::Rename, EIO, 0},
                      FaultCase{"RenameTempToFile", Step::Rename, EIO, 1},
                      FaultCase{"FlushFolder", Step::FlushFolder, EIO, 0}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(PrefsSaveFailure, ARepeatedFailureIsLoggedOnceUntilASaveSucceeds) {
    SimulatedPrefsFileSystem fs = SavedTwice();
    PlayerPrefs prefs("/data", TestKey(), fs);
    prefs.Load();
    LogCapture log;

    fs.SetReadOnly(true);
    prefs.SetInt("UnlockedLevelIndex", 6);
    EXPECT_FALSE(prefs.Save());
    prefs.SetInt("UnlockedLevelIndex", 7);
    EXPECT_FALSE(prefs.Save());
    EXPECT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Count("Read-only file system"), 1);
    EXPECT_EQ(OnDisk(fs), kOld);

    fs.SetReadOnly(false);
    EXPECT_TRUE(prefs.Save());
    EXPECT_EQ(OnDisk(fs).at("UnlockedLevelIndex"), PrefsValue(7));
    fs.SetReadOnly(true);
    EXPECT_FALSE(prefs.Save());
    EXPECT_EQ(log.Lines().size(), 2u);
}

TEST(PrefsSaveFailure, AFolderThatGoesMissingKeepsTheValuesAndTheOldFile) {
    SimulatedPrefsFileSystem fs = SavedTwice();
    PlayerPrefs prefs("/data", TestKey(), fs);
    prefs.Load();
    ChangeTo(prefs, kNew);
    LogCapture log;
    fs.SetFolderMissing(true);
    EXPECT_FALSE(prefs.Save());
    EXPECT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Count("No such file or directory"), 1);
    EXPECT_EQ(prefs.Entries(), kNew);

    fs.SetFolderMissing(false);
    EXPECT_EQ(OnDisk(fs), kOld);
}

TEST(PrefsSaveFailure, ARealFolderThatDoesNotExistIsNotCreated) {
    test::TempFolder dir;
    const std::filesystem::path missing = dir / "no-such-folder";
    PlayerPrefs prefs(missing, TestKey());
    LogCapture log;
    EXPECT_FALSE(prefs.Load().Verified());
    prefs.SetBool("Music", false);
    EXPECT_FALSE(prefs.Save());
    EXPECT_FALSE(prefs.GetBool("Music", true));
    EXPECT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Count("No such file or directory"), 1);
    EXPECT_FALSE(std::filesystem::exists(missing));
}

// Saves kNew over a folder copied from `baseline`, with the power cut after `steps` steps. Returns the
// folder as the restart finds it and sets `completed` when the save ended before the cut.
SimulatedPrefsFileSystem SaveWithCut(const SimulatedPrefsFileSystem& baseline, const PrefsEntries& next,
                                     int steps, uint32_t kept, bool& completed, int& folderChanges) {
    SimulatedPrefsFileSystem fs = baseline;
    PlayerPrefs prefs(fs.Folder(), TestKey(), fs);
    prefs.Load();
    ChangeTo(prefs, next);
    fs.CutPowerAfter(steps, kept);
    const bool saved = prefs.Save();
    completed = !fs.PowerIsCut();
    EXPECT_EQ(saved, completed);
    folderChanges = fs.FolderChangesAtCut();
    fs.Restart();
    return fs;
}

// Every step at which a save can be cut, with every subset of its unflushed folder changes reaching
// the disk. Calls `check` with the restarted folder and whether the save completed.
template <typename Check>
void ForEveryCut(const SimulatedPrefsFileSystem& baseline, const PrefsEntries& next, Check check) {
    for (int steps = 0;; ++steps) {
        bool completed = false;
        int changes = 0;
        SimulatedPrefsFileSystem first = SaveWithCut(baseline, next, steps, 0, completed, changes);
        check(first, completed, steps, 0u);
        if (completed) {
            return;
        }
        for (uint32_t kept = 1; kept < (1u << changes); ++kept) {
            SimulatedPrefsFileSystem fs = SaveWithCut(baseline, next, steps, kept, completed, changes);
            check(fs, completed, steps, kept);
        }
    }
}

TEST(PrefsPowerCut, AfterEveryStepOfASaveTheOldOrTheNewStateLoads) {
    const PrefsEntries kLater = SampleEntries(9);
    int cuts = 0;
    ForEveryCut(SavedTwice(), kNew, [&](SimulatedPrefsFileSystem& fs, bool completed, int steps, uint32_t kept) {
        ++cuts;
        const std::string where = "cut after " + std::to_string(steps) + " steps, kept " + std::to_string(kept);
        PrefsLoadResult result;
        const PrefsEntries loaded = LoadedAfterRestart(fs, &result);
        if (completed) {
            EXPECT_EQ(loaded, kNew) << where;
        } else {
            EXPECT_TRUE(loaded == kOld || loaded == kNew) << where;
        }
        EXPECT_TRUE(result.Verified()) << where;
        EXPECT_TRUE(result.movedAside.empty()) << where;

        // And the save after the restart, from whatever the folder became, cut in turn.
        ForEveryCut(fs, kLater, [&](SimulatedPrefsFileSystem& again, bool done, int, uint32_t) {
            const PrefsEntries second = LoadedAfterRestart(again, &result);
            EXPECT_TRUE(done ? second == kLater : (second == loaded || second == kLater)) << where;
            EXPECT_TRUE(result.movedAside.empty()) << where;
        });
    });
    // A save has seven steps: remove, create, write, flush, two renames, flush the folder.
    EXPECT_GT(cuts, 7);
}

TEST(PrefsPowerCut, RestoringFromTheBackupNeverLosesTheBadFile) {
    const std::vector<uint8_t> bad = {'B', 'L', 'P', 'F', 0xde, 0xad};
    SimulatedPrefsFileSystem baseline("/data");
    baseline.PutFile(kPrefsFileName, bad);
    baseline.PutFile(kPrefsBackupName, EncodePrefs(kOld, 4, TestKey()));

    for (int steps = 0;; ++steps) {
        bool completed = false;
        for (uint32_t kept = 0; kept < 64; ++kept) {
            SimulatedPrefsFileSystem fs = baseline;
            fs.CutPowerAfter(steps, kept);
            PlayerPrefs prefs("/data", TestKey(), fs);
            prefs.Load();
            completed = !fs.PowerIsCut();
            if (kept >= (1u << fs.FolderChangesAtCut())) {
                break;
            }
            fs.Restart();
            const std::string where = "cut after " + std::to_string(steps) + " steps, kept " + std::to_string(kept);
            EXPECT_EQ(LoadedAfterRestart(fs), kOld) << where;
            int copies = 0;
            for (const std::string& name : fs.FileNames()) {
                copies += fs.FileBytes(name) == bad ? 1 : 0;
            }
            EXPECT_EQ(copies, 1) << where;
            if (completed) {
                break;
            }
        }
        if (completed) {
            break;
        }
    }
}

} // namespace
} // namespace bl
