/*
 * Checks the text and exit status of the preferences report, mostly on simulated folders. Print
 * runs the report into a string and Has looks for a line in it. The report picks the file or the
 * backup much as loading does, but it must leave the folder unchanged. Its status is 0 when a file
 * verifies or nothing has been saved yet, and 1 when files exist but none can be verified, or the
 * folder does not exist.
 */
#include "PrefsTestSupport.h"

#include "engine/prefs/PrefsReport.h"

#include <gtest/gtest.h>
#include <sstream>

namespace bl {
namespace {

using test::TestKey;

struct Report {
    int status;
    std::string text;
};

Report Print(SimulatedPrefsFileSystem& fs, const std::optional<PrefsKey>& key = TestKey()) {
    std::ostringstream out;
    // "no config" is the reason the report quotes when the key is absent; with a key it plays no
    // part in the expected lines.
    const int status = PrintPrefsReport(fs.Folder(), key, "no config", fs, out);
    return {status, out.str()};
}

bool Has(const Report& report, const std::string& line) {
    // The added newline pins the end of the line, so a longer value does not match. The start is
    // not pinned, which is why expected entry lines include their indentation.
    return report.text.find(line + "\n") != std::string::npos;
}

TEST(PrefsReport, ListsEveryKeyWithTypeAndValueFromTheVerifiedFile) {
    const PrefsEntries older = test::SampleEntries(1);
    SimulatedPrefsFileSystem fs = test::FolderWith(test::SampleEntries(3), &older);
    const Report report = Print(fs);
    EXPECT_EQ(report.status, 0);
    EXPECT_TRUE(Has(report, "Preferences in /data")) << report.text;
    EXPECT_TRUE(Has(report, "prefs.bin: verified, generation 2, 6 keys")) << report.text;
    EXPECT_TRUE(Has(report, "prefs.bin.bak: verified, generation 1, 6 keys")) << report.text;
    EXPECT_TRUE(Has(report, "Using prefs.bin (verified), 6 keys:")) << report.text;
    // Keys are padded to the longest one: "UnlockedLevelIndex" with quotes is 20 characters, so
    // "Audio" with 7 gets 13 more spaces before the two-space gap.
    EXPECT_TRUE(Has(report, "  \"Audio\"               bool  true")) << report.text;
    EXPECT_TRUE(Has(report, "  \"UnlockedLevelIndex\"  int   3")) << report.text;
    EXPECT_TRUE(Has(report, "  \"Music\"               bool  false")) << report.text;
}

TEST(PrefsReport, ShowsTheBackupInUseAndChangesNothing) {
    const PrefsEntries older = test::SampleEntries(1);
    SimulatedPrefsFileSystem fs = test::FolderWith(test::SampleEntries(3), &older);
    std::vector<uint8_t> edited = fs.FileBytes(kPrefsFileName).value();
    // Byte 30 is the low byte of the second key's length, after the 20-byte header, the 9-byte
    // "Audio" entry and a type byte. It turns 17 into 21, yet the report names the MAC, which is
    // checked before entries are parsed.
    edited[30] ^= 4;
    fs.PutFile(kPrefsFileName, edited);

    const Report report = Print(fs);
    EXPECT_EQ(report.status, 0);
    EXPECT_TRUE(Has(report, "prefs.bin: bad MAC (edited or corrupted)")) << report.text;
    EXPECT_TRUE(Has(report, "Using prefs.bin.bak (verified), 6 keys:")) << report.text;
    EXPECT_TRUE(Has(report, "  \"UnlockedLevelIndex\"  int   1")) << report.text;
    // Loading would have moved the edited file aside and rewritten it; the report leaves both
    // names and the bytes as they were.
    EXPECT_EQ(fs.FileNames(), (std::vector<std::string>{kPrefsFileName, kPrefsBackupName}));
    EXPECT_EQ(fs.FileBytes(kPrefsFileName), edited);
}

TEST(PrefsReport, StatusTellsWhetherAnythingVerifies) {
    SimulatedPrefsFileSystem empty("/data");
    const Report fresh = Print(empty);
    EXPECT_EQ(fresh.status, 0);
    EXPECT_TRUE(Has(fresh, "Using neither: no preferences saved yet; every key is at its default")) << fresh.text;

    SimulatedPrefsFileSystem broken("/data");
    broken.PutFile(kPrefsFileName, {1, 2, 3});
    const Report bad = Print(broken);
    EXPECT_EQ(bad.status, 1);
    EXPECT_TRUE(Has(bad, "prefs.bin: truncated")) << bad.text;
    EXPECT_TRUE(Has(bad, "prefs.bin.bak: missing")) << bad.text;

    SimulatedPrefsFileSystem good = test::FolderWith(test::SampleEntries());
    const Report keyless = Print(good, std::nullopt);
    EXPECT_EQ(keyless.status, 1);
    EXPECT_TRUE(Has(keyless, "No MAC key (no config): the files cannot be verified")) << keyless.text;
    // The size is still shown without a key, as it needs no verification.
    EXPECT_TRUE(Has(keyless, "prefs.bin: " + std::to_string(EncodedPrefsBytes(test::SampleEntries())) +
                                 " bytes, not verified"))
        << keyless.text;
}

TEST(PrefsReport, EscapesKeysThatWouldBreakTheLine) {
    SimulatedPrefsFileSystem fs = test::FolderWith({{"say \"hi\"\n", 1}});
    const Report report = Print(fs);
    // In the output, quotes get a backslash and the newline becomes \x0a, so the entry stays on
    // one line.
    EXPECT_TRUE(Has(report, "  \"say \\\"hi\\\"\\x0a\"  int   1")) << report.text;
}

TEST(PrefsReport, AFolderThatDoesNotExistFails) {
    test::TempFolder dir;
    std::ostringstream out;
    // This overload takes no key or file system, and the folder is a name never created inside the
    // temporary one.
    EXPECT_EQ(PrintPrefsReport(dir / "missing", out), 1);
    EXPECT_NE(out.str().find("no such folder"), std::string::npos) << out.str();
}

} // namespace
} // namespace bl
