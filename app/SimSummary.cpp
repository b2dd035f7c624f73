#include "app/SimSummary.h"

#include "engine/scene/Engine.h"
#include "game/Ranks.h"
#include "game/GameManager.h"

namespace bl::app {

nlohmann::json SummaryFields(const std::string& outcome) {
    using game::GameManager;
    nlohmann::json s;
    for (const char* key : {"level", "outcome", "percent", "rank", "score", "missedDrinks", "waterDrank", "drinksCount",
                            "drinksToComplete", "gameState", "unlockedLevelIndex", "best"}) {
        s[key] = nullptr;
    }
    s["outcome"] = outcome;
    if (!Engine::HasCurrent() || !GameManager::HasInstance()) {
        return s;
    }
    const GameManager& gm = *GameManager::Instance();
    const int32_t levelIndex = gm.CurrentLevelIndex();
    s["level"] = levelIndex + 1;
    s["score"] = gm.Score();
    s["missedDrinks"] = gm.MissedDrinks();
    s["waterDrank"] = gm.WaterDrank();
    s["drinksCount"] = gm.DrinksCount();
    s["drinksToComplete"] = gm.DrinksToComplete();
    s["gameState"] = game::GameStateName(gm.gameState);
    s["unlockedLevelIndex"] = gm.UnlockedLevelIndex();
    s["best"] = gm.GetScore(GameManager::LevelKey(levelIndex));
    if (gm.DrinksCount() > 0) {
        const int32_t percent = game::Percentage(gm.Score(), gm.DrinksCount());
        s["percent"] = percent;
        if (outcome == "finished") {
            s["rank"] = game::kScoreStrings[static_cast<size_t>(game::RankIndex(percent))];
        } else if (outcome == "failed") {
            s["rank"] = game::kScoreStrings[game::kFailedRank];
        } else if (outcome == "busted") {
            s["rank"] = game::kScoreStrings[game::kBustedRank];
        }
    }
    return s;
}

nlohmann::json SampleFields() {
    nlohmann::json s;
    s["wine"] = nullptr;
    s["water"] = nullptr;
    s["container"] = nullptr;
    return s;
}

} // namespace bl::app
