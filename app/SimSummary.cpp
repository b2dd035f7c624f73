/*
 * Takes snapshots of the running game as JSON for the simulator's records. Both functions first
 * set their keys to null and then fill in what the game can answer, so a reader finds the same
 * keys in every record. They read the current engine, so they must be called before the game is
 * torn down.
 */
#include "app/SimSummary.h"

#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "game/ActionButtonTweenController.h"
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
    // Without an engine or a GameManager there is nothing to read, and the record holds the
    // outcome alone.
    if (!Engine::HasCurrent() || !GameManager::HasInstance()) {
        return s;
    }
    const GameManager& gm = *GameManager::Instance();
    const int32_t levelIndex = gm.CurrentLevelIndex();
    // The index counts from 0 and the record from 1: index 4 is printed as level 5. The best score
    // below is looked up by the index.
    s["level"] = levelIndex + 1;
    s["score"] = gm.Score();
    s["missedDrinks"] = gm.MissedDrinks();
    s["waterDrank"] = gm.WaterDrank();
    s["drinksCount"] = gm.DrinksCount();
    s["drinksToComplete"] = gm.DrinksToComplete();
    s["gameState"] = game::GameStateName(gm.gameState);
    s["unlockedLevelIndex"] = gm.UnlockedLevelIndex();
    s["best"] = gm.GetScore(GameManager::LevelKey(levelIndex));
    // Before the first drink there is no share to compute, so percent and rank stay null.
    if (gm.DrinksCount() > 0) {
        const int32_t percent = game::Percentage(gm.Score(), gm.DrinksCount());
        s["percent"] = percent;
        // Only a finished level earns its rank from the percentage; failed and busted have fixed
        // ones. With the outcome "none" the percentage is given and the rank stays null.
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

namespace {

// An action button's anchor corner, anchored position and rectangle on the screen (origin bottom-left).
nlohmann::json ButtonSample(const RectTransform* button) {
    if (button == nullptr) {
        return nullptr;
    }
    glm::vec3 corners[4];
    button->GetWorldCorners(corners);
    // The bounds start from a real corner, since starting from zero would stretch the box to the
    // screen's origin. Taking the minimum and maximum over all four also holds for a rotated or
    // mirrored button.
    glm::vec2 lo(corners[0]), hi(corners[0]);
    for (const glm::vec3& c : corners) {
        lo = glm::min(lo, glm::vec2(c));
        hi = glm::max(hi, glm::vec2(c));
    }
    const glm::vec2 corner = button->anchorMin();
    const glm::vec2 pos = button->anchoredPosition();
    // The rectangle is written as left, bottom, right, top, not as a position and a size.
    return {{"corner", {corner.x, corner.y}}, {"pos", {pos.x, pos.y}}, {"rect", {lo.x, lo.y, hi.x, hi.y}}};
}

} // namespace

nlohmann::json SampleFields() {
    nlohmann::json s;
    s["wine"] = nullptr;
    s["water"] = nullptr;
    s["container"] = nullptr;
    if (!Engine::HasCurrent()) {
        return s;
    }
    if (auto* buttons = Engine::Current().FindObjectOfType<ActionButtonTweenController>()) {
        s["wine"] = ButtonSample(buttons->wineActionButton);
        s["water"] = ButtonSample(buttons->waterActionButton);
    }
    if (Scene* scene = Engine::Current().activeScene()) {
        // A scene without this object leaves the container null.
        if (GameObject* container = scene->Find("bottlesContainer")) {
            const glm::vec3 p = container->transform().position();
            s["container"] = {p.x, p.y, p.z};
        }
    }
    return s;
}

} // namespace bl::app
