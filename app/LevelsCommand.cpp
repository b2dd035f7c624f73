// `bottleline levels`: the sixteen levels' figures, and what the perfect bot makes of each, measured
// by playing every level headless.
#include "app/Play.h"
#include "app/SimRunner.h"
#include "engine/scene/Engine.h"
#include "game/ActionButtonTweenController.h"
#include "game/LevelTable.h"
#include "game/Ranks.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <sstream>
#include <string>

namespace bl::app {
namespace {

// These defaults are what the table shows for a level whose run ends with a nonzero status.
struct BotResult {
    std::string outcome = "none";
    int percent = 0;
    std::string rank;
    double playSeconds = 0.0;
    double loopSeconds = 0.0;
};

// Plays the level with the perfect bot and reads the result and the timing from its records.
BotResult PlayPerfectly(int level) {
    SimOptions options;
    options.level = level;
    options.bot.perfect = true;
    // The figures are read back from the printed records, so the state, event and text records
    // must all be written.
    options.trace = true;
    options.until.kind = UntilKind::Buttons;
    std::ostringstream out;
    SimRunner runner(options, out);
    BotResult result;
    const int status = runner.RunTo(options.maxSeconds, [&] {
        if (auto* buttons = Engine::Current().FindObjectOfType<ActionButtonTweenController>()) {
            // The loop time is asked of the scene's controller during the run, because the loop
            // over the records does not look for it.
            result.loopSeconds = buttons->LoopSecondsForLevel(level);
        }
        return 0;
    });
    if (status != 0) {
        return result;
    }
    std::istringstream lines(out.str());
    std::string line;
    // Negative means that play has not begun; 0 could be a real start time.
    double playStart = -1.0;
    while (std::getline(lines, line)) {
        const nlohmann::json r = nlohmann::json::parse(line, nullptr, false);
        const std::string type = r.value("type", "");
        if (type == "state") {
            const std::string value = r.value("value", "");
            // Only the first GAME sets the start, and only the first end after it sets the length:
            // GAME at 4.0 and FINISHED at 31.5 give 27.5 seconds.
            if (value == "GAME" && playStart < 0.0) {
                playStart = r.value("t", 0.0);
            } else if ((value == "FINISHED" || value == "GAMEOVER") && playStart >= 0.0 && result.playSeconds == 0.0) {
                result.playSeconds = r.value("t", 0.0) - playStart;
            }
        } else if (type == "event") {
            const std::string name = r.value("name", "");
            if (name == "onFinished" || name == "onBusted" || name == "onFailed") {
                result.outcome = name == "onFinished" ? "finished" : name == "onBusted" ? "busted" : "failed";
            }
        } else if (type == "text" && r.value("object", "") == "paperPercentText") {
            // Each later text replaces the one before, so the last value shown stays. atoi stops
            // at the first character that is not a digit, so "85%" would give 85.
            result.percent = std::atoi(r.value("value", "0").c_str());
        } else if (type == "text" && r.value("object", "") == "paperScoreText") {
            result.rank = r.value("value", "");
        }
    }
    return result;
}

} // namespace

int PrintLevels(std::ostream& out) {
    const auto rows = game::BuildLevelLayoutArrays();
    out << "level  bottles  wine  water  pass limit  play (s)  tightest gap  loop (s)  perfect bot\n";
    for (int i = 0; i < game::kLevelCount; ++i) {
        const game::LevelFigures f = game::ComputeFigures(rows[static_cast<size_t>(i)]);
        // Rows count from 0 and levels from 1. Each row plays a whole level, so the table takes
        // sixteen runs when kLevelCount is 16.
        const BotResult bot = PlayPerfectly(i + 1);
        char line[200];
        // The pass limit is half the bottles with the fraction cut off: 25 bottles give 12.5,
        // printed as 12. The gap's time counts 0.4 s for each step between cells, so 2 empty cells
        // mean 3 steps, or 1.20 s.
        std::snprintf(line, sizeof line, "%5d  %7d  %4d  %5d  %10d  %8.2f  %3d (%4.2f s)  %8.2f  %s %d%% %s\n", i + 1,
                      f.bottles, f.wine, f.water, static_cast<int>(static_cast<float>(f.bottles) / 100.0f * 50.0f), bot.playSeconds, f.tightestGap,
                      0.4 * (f.tightestGap + 1), bot.loopSeconds, bot.outcome.c_str(), bot.percent, bot.rank.c_str());
        out << line;
    }
    out << "Tightest gap: the fewest empty cells between two bottles, and the time from one to the next.\n";
    return 0;
}

} // namespace bl::app
