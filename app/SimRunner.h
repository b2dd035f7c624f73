#pragma once
// `bottleline sim`: runs the real scenes headless with a fixed frame time, replays scripted input and
// the bot, and prints one JSON record per line (ARCHITECTURE.md §7).

#include "app/SimOptions.h"

#include <functional>
#include <iosfwd>

namespace bl::game {
class ReplayPlayer;
}

namespace bl::app {

class SimRunner {
public:
    SimRunner(const SimOptions& options, std::ostream& out);
    ~SimRunner();
    SimRunner(const SimRunner&) = delete;
    SimRunner& operator=(const SimRunner&) = delete;

    /// Runs to the end condition and prints the summary; returns the exit status.
    int Run();
    /// Runs until simulated time reaches `seconds` (or an end condition), then calls `atEnd` with the
    /// engine still running, for `shot`. Returns the exit status.
    int RunTo(double seconds, const std::function<int()>& atEnd);

    /// With --replay: the run's player, which knows what the run reached; nullptr without.
    const game::ReplayPlayer* replayPlayer() const;
    /// Whether the run stopped because it used up `maxRealSeconds` of real time.
    bool outOfRealTime() const;

private:
    struct Impl;
    Impl* _impl;
};

} // namespace bl::app
