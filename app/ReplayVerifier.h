#pragma once
// Checking a recorded run: it is played again headless with the game's own simulation, and what it
// reaches is compared with what it claims. A library function, so that the server can check the runs
// that come with leaderboard submissions as `bottleline replay --verify` checks a file.

#include "game/Replay.h"

#include <cstdint>
#include <span>
#include <string>

namespace bl::app {

struct ReplayLimits {
    /// Real seconds one check may take before it gives up (counted as not verified).
    double maxRealSeconds = 30.0;
};

enum class ReplayVerdict {
    Verified,    // the run reaches exactly what it claims
    NotVerified, // a replay, but made under other rules or reaching something else (or too slow to tell)
    NotAReplay   // the bytes are not a sound replay
};

struct ReplayCheck {
    ReplayVerdict verdict = ReplayVerdict::NotAReplay;
    /// One line: what was reproduced, or why it was refused.
    std::string text;
    /// What the file claims and what the run reproduced (valid once the bytes decoded).
    game::Replay claimed;
    game::ReplayOutcome reached = game::ReplayOutcome::None;
    int32_t reachedPercent = 0;
    long reachedFrame = -1;
    /// The check ran out of real time before the run's end: no verdict on the run itself (a loaded
    /// machine can be that slow), so a caller may try again later.
    bool outOfTime = false;
};

/// Decodes and re-simulates a replay. Runs the game headless in this thread, in a temporary data folder;
/// one check at a time per process (the engine's clocks and generator are the process's).
ReplayCheck VerifyReplay(std::span<const uint8_t> bytes, const ReplayLimits& limits = {});

/// Exit status of `bottleline replay --verify` for a verdict: 0, 1 or 2.
int ExitStatus(ReplayVerdict verdict);

} // namespace bl::app
