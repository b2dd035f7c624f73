// Long random play: thousands of sessions of random levels, inputs and frame times, with the game's
// invariants checked after every frame (SoakSupport.h). Each test runs for a time budget rather than a
// count: BL_SOAK_SECONDS sets it (default below, sized for CI and the sanitizer build); BL_SOAK_SEED
// replays the one session a failure names. Each test comes in shards with seeds of their own, so that
// ctest runs them side by side, one process each.
#include "SoakSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

namespace bl::scenario::soak {
namespace {

struct SoakTotals {
    long sessions = 0;
    long frames = 0;
    int won = 0;
    int lost = 0;
};

// Plays players one after another until the budget is spent: each player is a fresh data folder that
// sees one to four launches of the game, as someone who comes back to it does.
SoakTotals SoakFor(double budgetSeconds, bool anyHandler, uint64_t firstSeed, const std::string& folderName) {
    SoakTotals totals;
    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    uint64_t seed = firstSeed;
    while (elapsed() < budgetSeconds) {
        TempFolder folder(folderName);
        Progress progress;
        const int launches = 1 + static_cast<int>(seed % 4);
        for (int launch = 0; launch < launches && elapsed() < budgetSeconds; ++launch) {
            SoakSession session(folder.path(), RandomPlan(seed++, anyHandler));
            const std::string failure = session.Play(progress);
            totals.frames += session.frames();
            totals.won += session.levelsWon();
            totals.lost += session.levelsLost();
            ++totals.sessions;
            if (!failure.empty()) {
                ADD_FAILURE() << failure << "; replay with BL_SOAK_SEED=" << seed - 1;
                return totals;
            }
        }
    }
    std::printf("soak from seed %llu: %ld sessions, %ld frames, %d levels won, %d lost in %.1f s\n",
                static_cast<unsigned long long>(firstSeed), totals.sessions, totals.frames, totals.won, totals.lost,
                elapsed());
    return totals;
}

// With BL_SOAK_SEED set, the first shard replays that session and the others stand aside.
bool Replayed(int shard, bool anyHandler, const std::string& folderName) {
    const char* only = std::getenv("BL_SOAK_SEED");
    if (only == nullptr) {
        return false;
    }
    if (shard == 0) {
        TempFolder folder(folderName);
        Progress progress;
        SoakSession session(folder.path(), RandomPlan(std::strtoull(only, nullptr, 10), anyHandler));
        EXPECT_EQ(session.Play(progress), "");
    }
    return true;
}

constexpr uint64_t kSeedsPerShard = 100'000'000;

class SoakReachableButtons : public ::testing::TestWithParam<int> {};
class SoakAnyHandler : public ::testing::TestWithParam<int> {};

TEST_P(SoakReachableButtons, RandomPlayKeepsEveryInvariant) {
    const int shard = GetParam();
    if (Replayed(shard, false, "bl-soak")) {
        return;
    }
    const SoakTotals totals = SoakFor(BudgetSeconds(80.0), false, 1 + kSeedsPerShard * static_cast<uint64_t>(shard),
                                      "bl-soak");
    EXPECT_GT(totals.sessions, 0);
}

TEST_P(SoakAnyHandler, AnyHandlerAtAnyMomentKeepsTheCountsAndTheStore) {
    const int shard = GetParam();
    if (Replayed(shard, true, "bl-soak-any")) {
        return;
    }
    const SoakTotals totals = SoakFor(BudgetSeconds(80.0) / 4.0, true,
                                      50'000'000 + kSeedsPerShard * static_cast<uint64_t>(shard), "bl-soak-any");
    EXPECT_GT(totals.sessions, 0);
}

INSTANTIATE_TEST_SUITE_P(Shard, SoakReachableButtons, ::testing::Range(0, 4));
INSTANTIATE_TEST_SUITE_P(Shard, SoakAnyHandler, ::testing::Range(0, 4));

} // namespace
} // namespace bl::scenario::soak
