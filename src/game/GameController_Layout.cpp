// Laying out a level: the bottles of its row along the bar, the counters, and the start of its countdown.
#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "game/GameController.h"
#include "game/GameManager.h"
#include "game/ReplayRecorder.h"
#include "plix/singletons/PLIXAnalyticsController.h"

namespace bl::game {

void GameController::InitLevel(int32_t levelIndex) {
    replays::LevelLaidOut(levelIndex);
    GameManager& gm = *GameManager::Instance();
    // Keeps Update from moving bottles or applying rules until the countdown sets GAME.
    gm.gameState = GameManager::GameState::NONE;
    gm.SetScore(0);
    gm.SetDrinksCount(0);
    gm.SetDrinksToComplete(0);
    gm.SetMissedDrinks(0);
    gm.SetWaterDrank(0);
    gm.SetMissed(false);
    gm.SetMissedCount(0);
    gm.SetOneMissed(false);
    gm.SetOneMissedTime(1.0f);
    gm.SetBlocked(false);
    gm.SetBlockedTime(3.0f);

    // The bottles of the level played before.
    for (int i = bottlesContainer->childCount() - 1; i >= 0; --i) {
        // Going from the last child down keeps the remaining indexes valid even if a child leaves
        // the list at once.
        Engine::Current().Destroy(bottlesContainer->GetChild(i)->gameObject());
    }
    bottlesContainer->SetPosition({0.0f, 0.0f, 0.0f});

    const std::vector<int32_t>& row = _levelLayoutArrays.at(static_cast<size_t>(levelIndex));
    int32_t count = 0;
    for (size_t i = 0; i < row.size(); ++i) {
        // Slot 0 stands at 7.0 and slot 10 at 13.0. Values other than 1 and 2 place nothing but
        // still take up their slot, which leaves a gap in the row.
        const float z = static_cast<float>(i) * 0.6f + 7.0f;
        const ObjectTemplate* bottle = row[i] == 1 ? &wineBottle : row[i] == 2 ? &waterBottle : nullptr;
        if (bottle != nullptr) {
            Engine::Current().Instantiate(*bottle, bottlesContainer, {1.0f, 1.21f, z});
            ++count;
        }
    }
    gm.SetDrinksCount(count);
    // Half the bottles, cut to a whole number: 15 gives 7.5 and so 7. ApplyRules allows this many
    // misses.
    gm.SetDrinksToComplete(static_cast<int32_t>(static_cast<float>(count) / 100.0f * 50.0f));
    bottlesContainer->gameObject().SetActive(true);
    if (auto* analytics = plix::PLIXAnalyticsController::Instance()) {
        analytics->LevelStarted(levelIndex + 1);
    }

    // StartAnim ends in Countdown(0), so both branches lead to the countdown.
    if (levelIndex != 0) {
        Countdown(levelIndex);
    } else {
        StartAnim();
    }
}

} // namespace bl::game
