// The cost of one save of a store the size of the game's, through the real file system.
#include "engine/core/Log.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/prefs/PosixPrefsFileSystem.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Passes everything to the real file system and counts the bytes written.
class CountingFileSystem final : public bl::PrefsFileSystem {
public:
    // Bytes handed to WriteFileDurably since construction; the other calls pass through uncounted.
    uint64_t bytesWritten = 0;

    bl::PrefsReadResult ReadFile(const std::filesystem::path& file, std::size_t maxBytes) override {
        return Real().ReadFile(file, maxBytes);
    }
    bl::PrefsFsResult WriteFileDurably(const std::filesystem::path& file, std::span<const uint8_t> bytes) override {
        // Added before the write is tried, so a failed write counts as well.
        bytesWritten += bytes.size();
        return Real().WriteFileDurably(file, bytes);
    }
    bl::PrefsFsResult Rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
        return Real().Rename(from, to);
    }
    bl::PrefsFsResult Remove(const std::filesystem::path& file) override { return Real().Remove(file); }
    bl::PrefsFsResult FlushFolder(const std::filesystem::path& folder) override {
        return Real().FlushFolder(folder);
    }
    bool Exists(const std::filesystem::path& file) override { return Real().Exists(file); }

private:
    static bl::PosixPrefsFileSystem& Real() { return bl::PosixPrefsFileSystem::Shared(); }
};

void BM_PrefsSave30(benchmark::State& state) {
    std::string pattern = (std::filesystem::temp_directory_path() / "bl-bench-prefs-XXXXXX").string();
    // mkdtemp replaces the X's in place, which is why the path is held in a writable string;
    // `made` points into `pattern`.
    const char* made = mkdtemp(pattern.data());
    if (made == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::filesystem::path folder = made;
    bl::PrefsKey key{};
    // A fixed pattern, the same in every run: 1, 8, 15 and so on, with the cast keeping the low
    // eight bits.
    for (std::size_t i = 0; i < key.bytes.size(); ++i) {
        key.bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    }
    // Declared before `prefs` and so destroyed after it.
    CountingFileSystem fs;
    bl::PlayerPrefs prefs(folder, key, fs);
    // Multiples of three become bools and the rest ints: 10 bools and 20 ints, for example 4000
    // under BestScoreLevel4.
    for (int i = 0; i < 30; ++i) {
        const std::string name = "BestScoreLevel" + std::to_string(i);
        if (i % 3 == 0) {
            prefs.SetBool(name, true);
        } else {
            prefs.SetInt(name, i * 1000);
        }
    }
    int round = 0;
    for (auto _ : state) {
        // The value changes in each iteration, so no save repeats the contents of the one before;
        // the key is a 31st entry beside the 30 above.
        prefs.SetInt("Round", ++round);
        if (!prefs.Save()) {
            state.SkipWithError("save failed");
            // Leaves the loop rather than the function, so that the folder is still removed below.
            break;
        }
    }
    // kAvgIterations divides the total by the number of iterations, which gives bytes per save: 10
    // saves writing 20,000 bytes in all would show 2,000.
    state.counters["bytes"] = benchmark::Counter(static_cast<double>(fs.bytesWritten),
                                                 benchmark::Counter::kAvgIterations);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_PrefsSave30)->Unit(benchmark::kMicrosecond);

} // namespace
