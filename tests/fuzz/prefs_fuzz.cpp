// libFuzzer target for the preferences parser; scripts/fuzz-prefs builds and runs it.
//
// Each input is tried three ways: as a whole file, as the entries behind a valid MAC (the fuzzer cannot
// forge one, so this is how it reaches the entry parser), and as the file a store loads next to a good
// backup. Any crash, sanitizer report or broken expectation is a finding.

#include "engine/core/Log.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/prefs/PrefsFormat.h"
#include "engine/prefs/SimulatedPrefsFileSystem.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

bl::PrefsKey FuzzKey() {
    bl::PrefsKey key;
    for (std::size_t i = 0; i < key.bytes.size(); ++i) {
        key.bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    }
    return key;
}

void Expect(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    bl::Log::SetEchoToStderr(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const bl::PrefsKey key = FuzzKey();
    const std::span<const uint8_t> bytes(data, size);

    const bl::PrefsDecoded decoded = bl::DecodePrefs(bytes, key);
    Expect(decoded.status != bl::PrefsFileStatus::Verified || size <= bl::kPrefsMaxFileBytes);

    // Whatever the entry parser accepts, encoding gives back byte for byte, and it verifies.
    bl::PrefsEntries entries;
    if (bl::DecodePrefsEntries(bytes, entries)) {
        const std::vector<uint8_t> file = bl::EncodePrefs(entries, 1, key);
        Expect(file.size() == size + bl::kPrefsHeaderBytes + bl::kPrefsMacBytes);
        Expect(std::equal(bytes.begin(), bytes.end(), file.begin() + bl::kPrefsHeaderBytes));
        const bl::PrefsDecoded again = bl::DecodePrefs(file, key);
        Expect(again.status == bl::PrefsFileStatus::Verified && again.entries == entries);
    }

    // Loading never fails to fall back on a good backup, and never loses the bad file.
    bl::SimulatedPrefsFileSystem fs("/data");
    fs.PutFile(bl::kPrefsFileName, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    fs.PutFile(bl::kPrefsBackupName, bl::EncodePrefs({{"UnlockedLevelIndex", 2}}, 1, key));
    bl::PlayerPrefs prefs("/data", key, fs);
    const bl::PrefsLoadResult result = prefs.Load();
    Expect(result.Verified());
    Expect(result.source == bl::PrefsSource::File ||
           fs.FileBytes("prefs.bin.corrupt-1") == std::vector<uint8_t>(bytes.begin(), bytes.end()));
    return 0;
}
