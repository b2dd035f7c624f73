/*
 * Creates the bar's objects in the scene and returns a GameWorld of pointers to the ones that are
 * moved or shown later. Bottles are made on demand: the two templates call BuildBottle for a
 * collider, a tag and a layer, then dress the result. The drinking and smashing points find
 * bottles through that same layer, so the three must agree on it. The art comes last, since it is
 * given the world as filled in so far.
 */
#include "content/GameWorld.h"

#include "content/art/Art.h"

#include "engine/physics/Physics.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Transform.h"
#include "game/BarLayout.h"
#include "game/BottleActions.h"

namespace bl::content {
namespace {

using namespace bl::game;

// Position and angles, in degrees, are relative to the parent; with a null parent they place the
// part at the scene's root.
Transform& Part(Scene& scene, const char* name, Transform* parent, glm::vec3 localPosition,
                glm::vec3 localEuler = glm::vec3(0.0f)) {
    GameObject& go = scene.CreateObject(name, parent);
    go.transform().SetLocalPosition(localPosition);
    go.transform().SetLocalEulerAngles(localEuler);
    return go.transform();
}

} // namespace

// Makes the bottle without any art. The tag tells wine from water, while the layer is what the
// masks of Drink and Smash select, so both kinds share one layer.
GameObject& BuildBottle(Scene& scene, Transform* parent, const char* name, const char* tag) {
    GameObject& bottle = scene.CreateObject(name, parent);
    bottle.SetTag(tag);
    bottle.SetLayer(kBottleLayer);
    auto& box = bottle.AddComponent<BoxCollider>();
    box.size = kBottleColliderSize;
    box.center = kBottleColliderCenter;
    return bottle;
}

GameWorld BuildGameWorld(Scene& scene) {
    GameWorld world;

    world.bottlesContainer = &scene.CreateObject("bottlesContainer").transform();
    // The lambda captures nothing and gets its scene and parent as arguments, so the template
    // stays usable after this function's locals are gone.
    world.wineBottle = ObjectTemplate{"wineBottle", [](Scene& s, Transform* parent) -> GameObject& {
                                          GameObject& bottle = BuildBottle(s, parent, "wineBottle", "Wine");
                                          art::DressBottle(s, bottle, art::BottleKind::Wine);
                                          return bottle;
                                      }};
    world.waterBottle = ObjectTemplate{"waterBottle", [](Scene& s, Transform* parent) -> GameObject& {
                                           GameObject& bottle = BuildBottle(s, parent, "waterBottle", "Water");
                                           art::DressBottle(s, bottle, art::BottleKind::Water);
                                           return bottle;
                                       }};

    GameObject& drinkPoint = scene.CreateObject("drinkPoint");
    drinkPoint.transform().SetPosition(kDrinkPoint);
    // The mask is the layer's bit, not its number; with any other mask the point would look for
    // something other than what BuildBottle makes.
    drinkPoint.AddComponent<Drink>().layerMask = LayerBit(kBottleLayer);
    world.drinkPoint = &drinkPoint;
    GameObject& smashPoint = scene.CreateObject("smashPoint");
    smashPoint.transform().SetPosition(kSmashPoint);
    smashPoint.AddComponent<Smash>().layerMask = LayerBit(kBottleLayer);
    world.smashPoint = &smashPoint;

    GameObject& missed = scene.CreateObject("missedDrinks");
    missed.transform().SetPosition(kMissedVolumeCenter);
    missed.SetLayer(kMissedVolumeLayer);
    auto& volume = missed.AddComponent<BoxCollider>();
    volume.size = kMissedVolumeSize;
    // As a trigger the volume notices what enters it without blocking it.
    volume.isTrigger = true;
    missed.AddComponent<MissedDrinks>();

    // The characters sit behind the bar, facing the camera, each root turned a quarter so that their
    // parts move in the camera's view; the art (art/Characters.cpp) is built to these poses.
    Transform& captain = Part(scene, "captain", nullptr, {-0.2f, 2.02f, 4.23f}, {0.0f, 90.0f, 0.0f});
    // The scale also shrinks the children's offsets: the head at 1.8 along the captain's x axis
    // ends up 1.8 * 0.6 = 1.08 units from the root, and the quarter turn lays that offset along
    // the world's z axis.
    captain.SetLocalScale(glm::vec3(0.6f));
    world.captainsHead = &Part(scene, "captainsHead", &captain, {1.8f, -0.2f, 0.0f});
    world.captainsArm = &Part(scene, "captainsArm", &captain, {0.25f, -1.2f, 0.0f}, {0.0f, 0.0f, 270.0f});
    Transform& wife = Part(scene, "wife", nullptr, {-0.25f, 1.8f, 0.26f}, {0.0f, -90.0f, 0.0f});
    wife.SetLocalScale(glm::vec3(0.6f));
    world.wifesHead = &Part(scene, "wifesHead", &wife, {2.15f, -0.035f, 0.0f});
    world.wifesArm = &Part(scene, "wifesArm", &wife, {2.65f, -0.35f, 0.0f});
    // Starts hidden; the pointer stays in the returned world so that the arm can be activated
    // later.
    world.wifesArm->gameObject().SetActive(false);
    Transform& bartender = Part(scene, "bartender", nullptr, {-0.35f, 1.4f, 5.67f}, {0.0f, 90.0f, 0.0f});
    bartender.SetLocalScale(glm::vec3(0.6f));
    world.bartendersHand = &Part(scene, "bartendersHand", &bartender, {-1.3f, -0.22f, 1.17f});
    world.bartendersArmOne = &Part(scene, "bartendersArmOne", &bartender, {-0.05f, 0.45f, 0.0f}, {0.0f, 0.0f, 10.0f});
    world.bartendersArmTwo = &Part(scene, "bartendersArmTwo", &bartender, {-1.05f, 0.45f, 0.0f}, {0.0f, 0.0f, 10.0f});

    // The opening animation's bottles stand at the scene's root, which is the world origin.
    world.startWineOne = &Part(scene, "startWineOne", nullptr, {1.45f, 1.24f, 9.5f});
    world.startWineTwo = &Part(scene, "startWineTwo", nullptr, {1.45f, 1.24f, 11.35f});
    // Both start inactive, so they do not show until they are switched on.
    world.startWineOne->gameObject().SetActive(false);
    world.startWineTwo->gameObject().SetActive(false);

    world.worldObjects = &scene.CreateObject("worldObjects");
    // Takes the world by its fields, so a part that the art hangs on has to be created and stored
    // above this call.
    world.art = art::DressWorld(scene, world);
    return world;
}

} // namespace bl::content
