/*
 * Each Step casts the drink's ray and then the smash's, and hands a matching bottle that is first
 * on its ray to Consider, which presses for it at most once. Record settles on first sight whether
 * a bottle is let pass and keeps that in _seen, so skips are counted in order of sight.
 */
#include "app/SimBot.h"

#include "engine/physics/Physics.h"
#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "game/BottleActions.h"
#include "game/GameManager.h"

#include <algorithm>
#include <cmath>

namespace bl::app {
namespace {

// The ray of an action, exactly as the action casts it.
GameObject* FirstOnRay(const Transform& point, LayerMask layers) {
    RaycastHit hit;
    // Starts one unit to the +x side of the point and runs 2 units towards -x, covering one unit
    // on either side.
    if (!Physics::Raycast(point.position() + glm::vec3(1.0f, 0.0f, 0.0f), {-1.0f, 0.0f, 0.0f}, 2.0f, layers, hit)) {
        return nullptr;
    }
    return hit.collider != nullptr ? &hit.collider->gameObject() : nullptr;
}

// A bottle's cell in its level's row, from where it stands in the container.
int CellOf(const GameObject& bottle) {
    const float z = bottle.transform().localPosition().z;
    // Cells are 0.6 apart from z = 7.0: z = 8.2 gives 1.2 / 0.6, cell 2. Rounding absorbs float
    // error.
    return static_cast<int>(std::lround((z - 7.0f) / 0.6f));
}

} // namespace

SimBot::SimBot(BotOptions options, std::function<void(const std::string&)> press)
    : _options(std::move(options)), _press(std::move(press)) {}

SimBot::Seen& SimBot::Record(const GameObject& bottle, bool wine) {
    auto it = _seen.find(&bottle);
    // An expired lifetime means the address now belongs to another bottle, which gets a fresh
    // record.
    if (it != _seen.end() && !it->second.life.expired()) {
        return it->second;
    }
    bool skipped = std::find(_options.skipCells.begin(), _options.skipCells.end(), CellOf(bottle)) !=
                   _options.skipCells.end();
    int& seen = wine ? _winesSeen : _watersSeen;
    // With skipWine = 2 the first two wines pass and the third is pressed. Bottles skipped by cell
    // use up this count too.
    if (seen < (wine ? _options.skipWine : _options.skipWater)) {
        skipped = true;
    }
    ++seen;
    return _seen[&bottle] = Seen{bottle.lifetime(), skipped, false};
}

void SimBot::Consider(const GameObject& bottle, bool wine, const char* action) {
    Seen& seen = Record(bottle, wine);
    if (seen.skipped || seen.pressed) {
        return;
    }
    // Set whatever the press achieves, so later frames don't repeat it.
    seen.pressed = true;
    _press(action);
}

void SimBot::Step() {
    if (!_options.perfect || !Engine::HasCurrent()) {
        return;
    }
    game::GameManager* gm = game::GameManager::Instance();
    if (gm == nullptr || gm->gameState != game::GameManager::GameState::GAME || gm->Blocked()) {
        return;
    }
    Engine& engine = Engine::Current();
    if (auto* drink = engine.FindObjectOfType<game::Drink>()) {
        GameObject* bottle = FirstOnRay(drink->transform(), drink->layerMask);
        if (bottle != nullptr && bottle->CompareTag("Wine")) {
            Consider(*bottle, true, "wine");
        }
    }
    // The drink may have changed the game state or blocked the actions.
    if (gm->gameState != game::GameManager::GameState::GAME || gm->Blocked()) {
        return;
    }
    if (auto* smash = engine.FindObjectOfType<game::Smash>()) {
        GameObject* bottle = FirstOnRay(smash->transform(), smash->layerMask);
        if (bottle != nullptr && bottle->CompareTag("Water")) {
            Consider(*bottle, false, "water");
        }
    }
}

} // namespace bl::app
