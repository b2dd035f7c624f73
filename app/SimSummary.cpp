#include "app/SimSummary.h"

namespace bl::app {

nlohmann::json SummaryFields() {
    nlohmann::json s;
    for (const char* key : {"level", "outcome", "percent", "rank", "score", "missedDrinks", "waterDrank", "drinksCount",
                            "drinksToComplete", "gameState", "unlockedLevelIndex", "best"}) {
        s[key] = nullptr;
    }
    s["outcome"] = "none";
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
