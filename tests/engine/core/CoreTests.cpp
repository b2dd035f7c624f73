/*
 * These tests cover the engine's basic services one by one: callback lists, random numbers, frame
 * time, masked values and the search for the asset folder. Random, Time and the environment are
 * state of the whole process, so the tests seed, reset or restore them rather than rely on what an
 * earlier test left. The masked types are checked by running a plain value through the same steps
 * beside them.
 */
#include "engine/core/Event.h"
#include "engine/core/Log.h"
#include "engine/core/Obscured.h"
#include "engine/core/Paths.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace bl {
namespace {

TEST(Event, CallsInOrderAndRemovalDuringRaiseIsSafe) {
    Event<> event;
    std::vector<int> calls;
    // Captured by reference, because the first callback needs the handle that Add returns only
    // afterwards. It is read when the event is raised, and by then it is set.
    EventHandle second = 0;
    event.Add([&] {
        calls.push_back(1);
        event.Remove(second);
        event.Add([&] { calls.push_back(4); });
    });
    second = event.Add([&] { calls.push_back(2); });
    event.Add([&] { calls.push_back(3); });

    // Callback 1 removes callback 2 before its turn and adds a new one, which has to wait for the
    // next raise. That leaves 1 and 3.
    event.Raise();
    EXPECT_EQ(calls, (std::vector<int>{1, 3}));
    calls.clear();
    event.Raise();
    // The callback added during the first raise runs from the second on (and adds another).
    EXPECT_EQ(calls, (std::vector<int>{1, 3, 4}));
}

TEST(Event, RaisingWithNoCallbacksAndRemovingUnknownHandlesDoNothing) {
    Event<> event;
    event.Raise();
    event.Remove(0);
    event.Remove(12345);
    EXPECT_EQ(event.Count(), 0u);
}

TEST(Random, SameSeedSameSequenceAndRangesHoldTheirEnds) {
    Random::InitState(7);
    std::vector<float> first;
    for (int i = 0; i < 50; ++i) {
        first.push_back(Random::Range(0.2f, 0.25f));
    }
    Random::InitState(7);
    for (int i = 0; i < 50; ++i) {
        // Exact comparison is right here, since the same seed must repeat the sequence bit for
        // bit.
        EXPECT_EQ(first[static_cast<size_t>(i)], Random::Range(0.2f, 0.25f));
    }
    bool seen[6] = {};
    for (int i = 0; i < 10000; ++i) {
        const float f = Random::Range(0.2f, 0.25f);
        ASSERT_GE(f, 0.2f);
        ASSERT_LE(f, 0.25f);
        // The integer range leaves out its upper end, while the float range above may return it.
        // With 10000 draws, missing one of the six values is practically impossible.
        const int k = Random::Range(0, 6);
        ASSERT_GE(k, 0);
        ASSERT_LT(k, 6);
        seen[k] = true;
    }
    for (bool s : seen) {
        EXPECT_TRUE(s);
    }
    // Equal ends would make an empty range, and the shared value is returned instead.
    EXPECT_EQ(Random::Range(3, 3), 3);
}

TEST(Time, ClampsFrameTimeAndScalesIt) {
    Time::Reset();
    Time::BeginFrame(10.0);
    // A 10 s frame, as after a long stall, is cut to the maximum step.
    EXPECT_FLOAT_EQ(Time::unscaledDeltaTime(), Time::maximumDeltaTime);
    Time::SetTimeScale(0.0f);
    Time::BeginFrame(0.1);
    // A scale of zero stops scaled time only; the unscaled step still reports the 0.1 s that
    // passed.
    EXPECT_EQ(Time::deltaTime(), 0.0f);
    EXPECT_FLOAT_EQ(Time::unscaledDeltaTime(), 0.1f);
    Time::SetTimeScale(-1.0f);
    EXPECT_EQ(Time::timeScale(), 0.0f);
    Time::SetTimeScale(1.0f);
    Time::BeginFrame(-5.0); // A clock that jumps back.
    EXPECT_EQ(Time::unscaledDeltaTime(), 0.0f);
    Time::BeginFrame(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(Time::unscaledDeltaTime(), 0.0f);
    Time::Reset();
}

TEST(Obscured, FloatBehavesLikeFloat) {
    const float cases[] = {0.0f, -0.0f, 1.0f, 3.0f, -2.5f, 1e-38f, 3.4e38f,
                           std::numeric_limits<float>::infinity(), std::numeric_limits<float>::denorm_min()};
    for (float start : cases) {
        ObscuredFloat o = start;
        float plain = start;
        const float steps[] = {0.016f, -1.0f, 1e30f, 0.1f};
        for (float s : steps) {
            o -= s;
            plain -= s;
            const float value = o;
            // NaN is unequal even to itself, so a pair of NaNs has to be accepted separately.
            EXPECT_TRUE(value == plain || (std::isnan(value) && std::isnan(plain))) << start;
        }
        EXPECT_EQ(o <= 0.0f, plain <= 0.0f);
    }
    // NaN payloads survive bit for bit.
    const uint32_t nanBits = 0x7FC01234u;
    float nan;
    // Copying the bytes sets the exact bit pattern, and the result is compared as bits too,
    // because comparing NaNs as floats could never succeed.
    std::memcpy(&nan, &nanBits, 4);
    ObscuredFloat o = nan;
    const float back = o;
    uint32_t backBits;
    std::memcpy(&backBits, &back, 4);
    EXPECT_EQ(backBits, nanBits);
}

TEST(Obscured, ShortWrapsLikeInt16) {
    ObscuredShort o = static_cast<int16_t>(32767);
    int16_t plain = 32767;
    ++o;
    ++plain;
    EXPECT_EQ(static_cast<int16_t>(o), plain);
    EXPECT_EQ(static_cast<int16_t>(o), -32768);
    o = 0;
    o -= 1;
    EXPECT_EQ(static_cast<int16_t>(o), -1);
    // A copy has its own value: adding 3 to -1 gives 2 there, while the original stays at -1.
    ObscuredShort copy = o;
    copy += 3;
    EXPECT_EQ(static_cast<int16_t>(copy), 2);
    EXPECT_EQ(static_cast<int16_t>(o), -1);
    EXPECT_EQ(o++, -1);
    EXPECT_EQ(static_cast<int16_t>(o), 0);
}

TEST(Obscured, ChangedMemoryImageIsDetectedAndRestored) {
    LogCapture log;
    ObscuredFloat f = 3.0f;
    ObscuredShort s = static_cast<int16_t>(5);
    // A memory editor writes over the masked image (the first word).
    uint32_t* image = reinterpret_cast<uint32_t*>(&f);
    *image ^= 0x00400000u;
    uint32_t* shortImage = reinterpret_cast<uint32_t*>(&s);
    *shortImage ^= 0x1u;
    // The read must notice the changed word and still return the old value, so the object has to
    // hold enough beside that word to recover it.
    EXPECT_EQ(static_cast<float>(f), 3.0f);
    EXPECT_EQ(static_cast<int16_t>(s), 5);
    EXPECT_EQ(log.Count("memory image changed"), 2);
    // Restored: no further reports.
    EXPECT_EQ(static_cast<float>(f), 3.0f);
    // Still one report for each of the two objects, as the first read of the float also repaired
    // its image.
    EXPECT_EQ(log.Count("memory image changed"), 2);
}

// Puts BL_ASSET_DIR as a test wants it and back as ctest set it.
class AssetEnvironment {
public:
    AssetEnvironment() {
        if (const char* env = std::getenv("BL_ASSET_DIR")) {
            // The text is copied because a later setenv may invalidate the pointer that getenv
            // returned.
            _saved = env;
            // Tells an unset variable from one set to an empty string, so that the destructor can
            // restore either.
            _had = true;
        }
    }
    ~AssetEnvironment() { _had ? setenv("BL_ASSET_DIR", _saved.c_str(), 1) : unsetenv("BL_ASSET_DIR"); }

private:
    std::string _saved;
    bool _had = false;
};

// Without BL_ASSET_DIR the assets are looked for relative to the executable only, the installed layout
// first; with it, there alone, even where it holds nothing.
TEST(AssetDir, LooksBesideTheExecutableOrOnlyWhereTheEnvironmentSays) {
    // Restores the variable on leaving the test, also when a failed ASSERT returns early.
    AssetEnvironment restore;
    unsetenv("BL_ASSET_DIR");
    const std::filesystem::path bin = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    const std::vector<std::filesystem::path> candidates = AssetDirCandidates();
    ASSERT_EQ(candidates.size(), 3u);
    EXPECT_EQ(candidates[0], (bin / ".." / "share" / "bottleline").lexically_normal());
    // The test executables sit one folder below the build's asset folder.
    ASSERT_TRUE(FindAssetDir().has_value());
    // For an executable in /build/tests this is /build/assets.
    EXPECT_EQ(*FindAssetDir(), bin.parent_path() / "assets");

    const std::filesystem::path empty =
        std::filesystem::temp_directory_path() / ("bl-no-assets-" + std::to_string(getpid()));
    std::filesystem::create_directories(empty);
    setenv("BL_ASSET_DIR", empty.c_str(), 1);
    EXPECT_EQ(AssetDirCandidates(), std::vector<std::filesystem::path>{empty});
    // The folder exists but holds no assets, so the search finds nothing and does not fall back to
    // the places beside the executable. AssetDir still names the folder that was asked for.
    EXPECT_FALSE(FindAssetDir().has_value());
    EXPECT_EQ(AssetDir(), empty);
    std::filesystem::remove_all(empty);
}

} // namespace
} // namespace bl
