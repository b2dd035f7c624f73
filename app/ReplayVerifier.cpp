/*
 * Checks a recorded run by playing it again in the simulator and comparing what it reaches with
 * what it claims. The bytes are decoded first, then the rules fingerprint is compared, and only
 * then does the run cost any simulation. The result carries the verdict together with the line of
 * text that explains it, and ExitStatus maps the verdict to a process status.
 */
#include "app/ReplayVerifier.h"

#include "app/SimRunner.h"
#include "game/ReplayRecorder.h"

#include <cinttypes>
#include <cstdio>
#include <memory>
#include <sstream>

namespace bl::app {
namespace {

using game::ReplayOutcome;

// Words the claimed and the reproduced result alike, so the two can be read side by side. Without
// an outcome the percent is left out: frame 600 gives "no outcome by frame 600".
std::string Describe(ReplayOutcome outcome, int32_t percent, long frame) {
    char text[96];
    if (outcome == ReplayOutcome::None) {
        std::snprintf(text, sizeof text, "no outcome by frame %ld", frame);
    } else {
        std::snprintf(text, sizeof text, "%s with %d %% at frame %ld", game::ReplayOutcomeName(outcome),
                      percent, frame);
    }
    return text;
}

} // namespace

int ExitStatus(ReplayVerdict verdict) {
    switch (verdict) {
    case ReplayVerdict::Verified:
        return 0;
    case ReplayVerdict::NotVerified:
        return 1;
    case ReplayVerdict::NotAReplay:
        break;
    }
    return 2;
}

ReplayCheck VerifyReplay(std::span<const uint8_t> bytes, const ReplayLimits& limits) {
    ReplayCheck check;
    game::ReplayDecodeError error;
    std::optional<game::Replay> replay = game::DecodeReplay(bytes, error);
    if (!replay) {
        check.text = "refused: " + error.text;
        return check;
    }
    check.claimed = *replay;
    // Set ahead of the checks below, so every early return from here on already carries it; only a
    // full match at the end replaces it.
    check.verdict = ReplayVerdict::NotVerified;
    if (replay->fingerprint != game::RulesFingerprint()) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "refused: it was played under other rules or levels (fingerprint %016" PRIx64
                      ", this game's %016" PRIx64 ")",
                      replay->fingerprint, game::RulesFingerprint());
        check.text = text;
        return check;
    }

    SimOptions given;
    given.stopAfterReplay = true;
    given.maxRealSeconds = limits.maxRealSeconds;
    // The run's own length bounds the simulated time: a second of the game scene's start, the run, and
    // a frame to see its end.
    given.maxSeconds = game::ReplaySeconds(*replay) + 2.0;
    SimOptions options = ReplayOptions(std::make_shared<const game::Replay>(*replay), given);
    options.until = {};
    std::ostringstream ignored;
    SimRunner runner(options, ignored);
    runner.RunTo(options.maxSeconds, [] { return 0; });
    const game::ReplayPlayer* player = runner.replayPlayer();
    const long endFrame = static_cast<long>(replay->endFrame);
    // The end is reached by an outcome at or before endFrame, or by playing past it. With endFrame
    // 600, an outcome at 600 counts; one at 601 does not, but a player at frame 601 has still
    // played the whole run.
    const bool reachedEnd =
        player != nullptr && player->laidOut() &&
        ((player->reached() && player->reached()->frame <= endFrame) || player->Frame() > endFrame);
    // Tested before the level's start, or a run stopped too early to be laid out would be blamed
    // on the level. A run that reached its end is judged even if the real time ran out as well.
    if (!reachedEnd && runner.outOfRealTime()) {
        check.text = "not verified: it was stopped after " + std::to_string(limits.maxRealSeconds) +
                     " s before it reached its end";
        check.outOfTime = true;
        return check;
    }
    if (player == nullptr || !player->laidOut()) {
        check.text = "not verified: the level did not start when the run says it did";
        return check;
    }
    if (const auto& reached = player->reached(); reached && reached->frame <= endFrame) {
        check.reached = reached->outcome;
        check.reachedPercent = reached->percent;
        check.reachedFrame = reached->frame;
    } else if (player->Frame() <= endFrame) {
        // Out of real time was answered above: the run's own length in simulated time ran out first.
        check.text = "not verified: it did not reach its end within the time it lasts";
        return check;
    } else {
        // No outcome came in time, so only the frame is filled in.
        check.reachedFrame = endFrame;
    }
    // A claim of no outcome needs nothing more than none being reached. Any other claim must match
    // exactly, frame included: the same outcome at frame 599 instead of 600 fails.
    const bool same = check.reached == replay->outcome &&
                      (replay->outcome == ReplayOutcome::None ||
                       (check.reachedFrame == endFrame && check.reachedPercent == replay->percent &&
                        player->reached()->score == replay->score &&
                        player->reached()->missedDrinks == replay->missedDrinks &&
                        player->reached()->waterDrank == replay->waterDrank));
    const std::string level = "level " + std::to_string(replay->levelIndex + 1) + ": ";
    const std::string reproduced = Describe(check.reached, check.reachedPercent, check.reachedFrame);
    if (same) {
        check.verdict = ReplayVerdict::Verified;
        check.text = "verified: " + level + reproduced;
        return check;
    }
    check.text = "not verified: " + level + "it claims " +
                 Describe(replay->outcome, replay->percent, endFrame) + ", the run reaches " + reproduced;
    return check;
}

} // namespace bl::app
