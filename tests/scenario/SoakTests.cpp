// Long random play: thousands of sessions of random levels, inputs and frame times, with the game's
// invariants checked after every frame (SoakSupport.h). Each test runs for a time budget rather than a
// count: BL_SOAK_SECONDS sets it (default below, sized for CI and the sanitizer build); BL_SOAK_SEED
// replays the one session a failure names.
#include "SoakSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

namespace bl::scenario::soak {
namespace {

struct SoakTotals {
    long sessions = 0;
    long frames = 0;
};

// Plays players one after another until the budget is spent: each player is a fresh data folder that
// sees one to four launches of the game, as someone who comes back to it does.
SoakTotals SoakFor(double budgetSeconds, bool anyHandler, uint64_t firstSeed, const std::string& folderName) {
    SoakTotals totals;
    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    if (const char* only = std::getenv("BL_SOAK_SEED")) {
        TempFolder folder(folderName);
        Progress progress;
        SoakSession session(folder.path(), RandomPlan(std::strtoull(only, nullptr, 10), anyHandler));
        const std::string failure = session.Play(progress);
        EXPECT_EQ(failure, "");
        return {1, session.frames()};
    }
    uint64_t seed = firstSeed;
    while (elapsed() < budgetSeconds) {
        TempFolder folder(folderName);
        Progress progress;
        const int launches = 1 + static_cast<int>(seed % 4);
        for (int launch = 0; launch < launches && elapsed() < budgetSeconds; ++launch) {
            SoakSession session(folder.path(), RandomPlan(seed++, anyHandler));
            const std::string failure = session.Play(progress);
            totals.frames += session.frames();
            ++totals.sessions;
            if (!failure.empty()) {
                ADD_FAILURE() << failure << "; replay with BL_SOAK_SEED=" << seed - 1;
                return totals;
            }
        }
    }
    std::printf("soak: %ld sessions, %ld frames in %.1f s\n", totals.sessions, totals.frames, elapsed());
    return totals;
}

TEST(Soak, RandomPlayOfReachableButtonsKeepsEveryInvariant) {
    const SoakTotals totals = SoakFor(BudgetSeconds(80.0), false, 1, "bl-soak");
    EXPECT_GT(totals.sessions, 0);
}

TEST(Soak, AnyHandlerAtAnyMomentKeepsTheCountsAndTheStore) {
    const SoakTotals totals = SoakFor(BudgetSeconds(80.0) / 4.0, true, 1'000'000, "bl-soak-any");
    EXPECT_GT(totals.sessions, 0);
}

} // namespace
} // namespace bl::scenario::soak
