/*
 * Turns presses into scored bottles or misses, and counts the bottles that get past the captain.
 * Drink and Smash follow the same path: Update chooses between recorded and live input, DoRaycast
 * checks that an action may happen now, TakeBottle casts the ray and removes a matching bottle,
 * and the outcome goes to GameManager as a point or a miss. MissedDrinks acts on trigger entry
 * instead, with no press involved.
 */
#include "game/BottleActions.h"

#include "engine/render/ParticleSystem.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "game/Controls.h"
#include "game/GameManager.h"
#include "game/ReplayRecorder.h"

namespace bl::game {
namespace {

// The ray of an action spans the bar: from one unit on the +x side of the point, two units towards -x.
constexpr glm::vec3 kRayOffset{1.0f, 0.0f, 0.0f};
// With the point at x 1, the ray starts at x 2 and ends at x 0; a bottle collider 0.3 wide centred
// on x 1 is entered at x 1.15, after 0.85 units.
constexpr glm::vec3 kRayDirection{-1.0f, 0.0f, 0.0f};
constexpr float kRayLength = 2.0f;

// Casts the action's ray; true when the first collider met carries `tag`, whose object then leaves the bar.
bool TakeBottle(const Transform& point, LayerMask layers, const std::string& tag, RaycastHit& hit) {
    hit = RaycastHit{};
    if (!Physics::Raycast(point.position() + kRayOffset, kRayDirection, kRayLength, layers, hit)) {
        return false;
    }
    // Only the first collider met decides: a bottle with the other tag makes the press a miss and
    // stays on the bar.
    if (hit.collider == nullptr || !hit.collider->gameObject().CompareTag(tag)) {
        return false;
    }
    hit.transform->gameObject().SetActive(false);
    return true;
}

void Play(ParticleSystem* particle) {
    if (particle != nullptr) {
        particle->Play();
    }
}

// Uses the manager without a null check, so callers must have made one, as both DoRaycast methods
// do.
void Missed() {
    GameManager::Raise(GameManager::onMiss, "onMiss");
    GameManager::Instance()->SetMissed(true);
}

} // namespace

void Drink::Awake() { _tr = &transform(); }

void Drink::Update() {
    // While a recorded run plays, its presses are taken here and the player's keys do nothing.
    if (!replays::PlayerControlsAct()) {
        replays::TakeReplayPresses(ReplayAction::Drink);
    } else if (Controls::Current().Pressed(ControlAction::Drink)) {
        DoRaycast();
    }
}

void Drink::DoRaycast() {
    GameManager* gm = GameManager::Instance();
    // The order matters: TakeAction is reached only with a manager that is not blocked, so a
    // blocked press never gets to the replay code.
    if (gm == nullptr || gm->Blocked() || !replays::TakeAction(ReplayAction::Drink)) {
        return;
    }
    _hitted = TakeBottle(*_tr, layerMask, _wineTag, _raycastHit);
    if (!_hitted) {
        Missed();
        return;
    }
    // The point is added before the events are raised, so a listener that reads Score() finds it
    // included.
    gm->SetScore(gm->Score() + 1);
    GameManager::Raise(GameManager::onScore, "onScore");
    GameManager::Raise(GameManager::onDrink, "onDrink");
    Play(hitParticle);
    _hitted = false;
}

void Smash::Awake() { _tr = &transform(); }

void Smash::Update() {
    if (!replays::PlayerControlsAct()) {
        replays::TakeReplayPresses(ReplayAction::Smash);
    } else if (Controls::Current().Pressed(ControlAction::Smash)) {
        DoRaycast();
    }
}

void Smash::DoRaycast() {
    GameManager* gm = GameManager::Instance();
    if (gm == nullptr || gm->Blocked() || !replays::TakeAction(ReplayAction::Smash)) {
        return;
    }
    _smashed = TakeBottle(*_tr, layerMask, _waterTag, _raycastHit);
    if (!_smashed) {
        Missed();
        return;
    }
    gm->SetScore(gm->Score() + 1);
    GameManager::Raise(GameManager::onScore, "onScore");
    GameManager::Raise(GameManager::onSmash, "onSmash");
    Play(smashParticle);
    _smashed = false;
}

void MissedDrinks::OnTriggerEnter(Collider& other) {
    GameObject& bottle = other.gameObject();
    GameManager* gm = GameManager::Instance();
    if (gm == nullptr) {
        return;
    }
    // Two wine bottles and one water bottle passing give MissedDrinks 3 and WaterDrank 1. Objects
    // with neither tag pass through untouched.
    if (bottle.CompareTag(_wineTag)) {
        gm->SetMissedDrinks(gm->MissedDrinks() + 1);
        bottle.SetActive(false);
    } else if (bottle.CompareTag(_waterTag)) {
        GameManager::Raise(GameManager::onWifeDrinks, "onWifeDrinks");
        gm->SetWaterDrank(gm->WaterDrank() + 1);
        gm->SetMissedDrinks(gm->MissedDrinks() + 1);
        bottle.SetActive(false);
    }
}

} // namespace bl::game
