/*
 * Checks what becomes of a bottle on the bar: a cast from the drink or smash point scores it or
 * records a miss, and the trigger volume counts the bottles that get past. Each test places tagged
 * bottles, then casts directly or runs engine frames, and reads the outcome from the game manager
 * and from a log of event names in the order they were raised. The events are static and outlive a
 * test, so the fixture has to remove its handlers again.
 */
#include "engine/core/Input.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/scene/Engine.h"
#include "game/BarLayout.h"
#include "game/BottleActions.h"
#include "game/GameManager.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace bl::game {
namespace {

// The bar with its two points and the missed-bottle volume, and a log of the game's events.
class BottleActionsTest : public ::testing::Test {
protected:
    // The scene must be loaded before the points and the volume are created, because they are
    // added to the active scene and not by the registered builder, which is empty.
    BottleActionsTest() {
        Time::Reset();
        Input::Reset();
        PlayerPrefs::SetDefault(&prefs);
        engine = std::make_unique<Engine>();
        InstallPhysics(*engine);
        engine->RegisterScene("Game", [](Scene&) {});
        engine->LoadSceneNow("Game");
        Scene& scene = *engine->activeScene();
        GameObject& drinkPoint = scene.CreateObject("drinkPoint");
        drinkPoint.transform().SetPosition(kDrinkPoint);
        drink = &drinkPoint.AddComponent<Drink>();
        // Limits the cast to the bottle layer, so the missed-bottle volume on its own layer cannot
        // be hit instead.
        drink->layerMask = LayerBit(kBottleLayer);
        GameObject& smashPoint = scene.CreateObject("smashPoint");
        smashPoint.transform().SetPosition(kSmashPoint);
        smash = &smashPoint.AddComponent<Smash>();
        smash->layerMask = LayerBit(kBottleLayer);
        GameObject& volume = scene.CreateObject("missedDrinks");
        volume.transform().SetPosition(kMissedVolumeCenter);
        volume.SetLayer(kMissedVolumeLayer);
        auto& box = volume.AddComponent<BoxCollider>();
        box.size = kMissedVolumeSize;
        box.isTrigger = true;
        volume.AddComponent<MissedDrinks>();
        for (auto [event, name] : std::vector<std::pair<Event<>*, std::string>>{
                 {&GameManager::onScore, "score"},
                 {&GameManager::onDrink, "drink"},
                 {&GameManager::onSmash, "smash"},
                 {&GameManager::onMiss, "miss"},
                 {&GameManager::onWifeDrinks, "wife"}}) {
            // The name is copied into the handler, because the list it comes from is gone after
            // the loop while the handler lives until the destructor.
            handles.emplace_back(event, event->Add([this, n = name] { events.push_back(n); }));
        }
    }
    ~BottleActionsTest() override {
        // The handlers hold a pointer to this fixture, so one left behind would write into a
        // destroyed log when a later test raises the event.
        for (auto [event, handle] : handles) {
            event->Remove(handle);
        }
        // The engine goes first, so anything that runs while it is torn down still finds the
        // default preferences in place.
        engine.reset();
        PlayerPrefs::SetDefault(nullptr);
    }

    // Tests choose only the place along the bar, z; x and the height are fixed. The tag decides
    // which action matches the bottle, and the layer lets the casts see it. The scene owns the
    // object, and a bottle taken off the bar is deactivated, so the returned reference can still
    // be asked for its state.
    GameObject& Bottle(const char* tag, float z) {
        GameObject& go = engine->activeScene()->CreateObject(std::string(tag) + " bottle");
        go.SetTag(tag);
        go.SetLayer(kBottleLayer);
        go.transform().SetPosition({1.0f, 1.21f, z});
        auto& box = go.AddComponent<BoxCollider>();
        box.size = kBottleColliderSize;
        box.center = kBottleColliderCenter;
        return go;
    }
    GameManager& gm() { return *GameManager::Instance(); }

    PlayerPrefs prefs;
    std::unique_ptr<Engine> engine;
    Drink* drink = nullptr;
    Smash* smash = nullptr;
    std::vector<std::string> events;
    std::vector<std::pair<Event<>*, EventHandle>> handles;
};

TEST_F(BottleActionsTest, AMatchingBottleIsCountedAndLeavesTheBar) {
    GameObject& wine = Bottle("Wine", kDrinkPoint.z);
    drink->DoRaycast();
    EXPECT_EQ(gm().Score(), 1);
    EXPECT_FALSE(wine.activeSelf());
    EXPECT_FALSE(gm().Missed());
    GameObject& water = Bottle("Water", kSmashPoint.z);
    smash->DoRaycast();
    EXPECT_EQ(gm().Score(), 2);
    EXPECT_FALSE(water.activeSelf());
    // The score is announced before the action that earned it, and neither press adds a miss.
    EXPECT_EQ(events, (std::vector<std::string>{"score", "drink", "score", "smash"}));
}

TEST_F(BottleActionsTest, TheWrongBottleOrNoneIsAMissAndTheBottleStays) {
    GameObject& water = Bottle("Water", kDrinkPoint.z);
    drink->DoRaycast();
    EXPECT_TRUE(water.activeSelf());
    EXPECT_TRUE(gm().Missed());
    EXPECT_EQ(gm().Score(), 0);
    // Takes the first bottle away and clears the flag, so the second press has to set it anew.
    water.SetActive(false);
    gm().SetMissed(false);
    // A bottle just beyond the collider's reach along the bar is not in front of the captain.
    Bottle("Water", kSmashPoint.z + kBottleColliderSize.z / 2 + 0.01f);
    smash->DoRaycast();
    EXPECT_TRUE(gm().Missed());
    EXPECT_EQ(events, (std::vector<std::string>{"miss", "miss"}));
}

TEST_F(BottleActionsTest, WhileBlockedAPressDoesNothing) {
    GameObject& wine = Bottle("Wine", kDrinkPoint.z);
    // Without the block the first press would score the wine and the second, with nothing at the
    // smash point, would be a miss; both outcomes must be absent.
    gm().SetBlocked(true);
    drink->DoRaycast();
    smash->DoRaycast();
    EXPECT_TRUE(wine.activeSelf());
    EXPECT_EQ(gm().Score(), 0);
    EXPECT_FALSE(gm().Missed());
    EXPECT_TRUE(events.empty());
}

TEST_F(BottleActionsTest, TheArrowKeysPressInEveryState) {
    Bottle("Wine", kDrinkPoint.z);
    // A state other than normal play: the keys are not held back by it, only by the blocked flag.
    gm().gameState = GameManager::GameState::COUNTDOWN;
    Input::PressKey(KeyCode::RightArrow);
    engine->Frame(1.0 / 60.0);
    EXPECT_EQ(gm().Score(), 1);
    // The right arrow is released and a new input frame begun, so the next engine frame sees only
    // the left arrow as newly pressed.
    Input::ReleaseKey(KeyCode::RightArrow);
    Input::BeginFrame();
    Input::PressKey(KeyCode::LeftArrow);
    engine->Frame(1.0 / 60.0);
    // No bottle stands at the smash point, so the left arrow's cast finds nothing and counts as a
    // miss.
    EXPECT_TRUE(gm().Missed());
    EXPECT_EQ(events, (std::vector<std::string>{"score", "drink", "miss"}));
}

TEST_F(BottleActionsTest, PassingBottlesAreCountedOnceAndWaterIsDrunkByTheWife) {
    GameObject& wine = Bottle("Wine", 3.0f);
    GameObject& water = Bottle("Water", 3.6f);
    // Lets the engine see both bottles ahead of the volume before they are moved.
    engine->Frame(1.0 / 60.0);
    // One long frame carries both bottles through the volume and beyond.
    wine.transform().SetPosition({1.0f, 1.21f, 0.5f});
    // Both bottles jump 2.5 units along z, from 3.0 to 0.5 and from 3.6 to 1.1, so looking only at
    // where they end up would not find them in the volume.
    water.transform().SetPosition({1.0f, 1.21f, 1.1f});
    engine->Frame(1.0 / 60.0);
    EXPECT_EQ(gm().MissedDrinks(), 2);
    EXPECT_EQ(gm().WaterDrank(), 1);
    EXPECT_FALSE(wine.activeSelf());
    EXPECT_FALSE(water.activeSelf());
    // A bottle that gets past raises no miss event; of the two, only the water raises one, for the
    // wife.
    EXPECT_EQ(events, (std::vector<std::string>{"wife"}));
}

} // namespace
} // namespace bl::game
