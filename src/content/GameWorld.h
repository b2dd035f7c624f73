#pragma once
// The three-dimensional part of the game scene: the bar with the drinking and smashing points and the
// missed-bottle volume, the row's container, the bottle templates, the characters' moving parts, the
// opening animation's two bottles and the menu scenery. Art hangs off these objects.

#include "content/art/Art.h"
#include "engine/scene/ObjectTemplate.h"

namespace bl {
class GameObject;
class Scene;
class Transform;
} // namespace bl

namespace bl::content {

/// What the game controller needs from the world, by the names of its fields.
struct GameWorld {
    Transform* bottlesContainer = nullptr;
    ObjectTemplate wineBottle;
    ObjectTemplate waterBottle;
    Transform* captainsArm = nullptr;
    Transform* captainsHead = nullptr;
    Transform* wifesHead = nullptr;
    Transform* wifesArm = nullptr;
    Transform* bartendersHand = nullptr;
    Transform* bartendersArmOne = nullptr;
    Transform* bartendersArmTwo = nullptr;
    Transform* startWineOne = nullptr;
    Transform* startWineTwo = nullptr;
    GameObject* worldObjects = nullptr;
    GameObject* drinkPoint = nullptr;
    GameObject* smashPoint = nullptr;
    /// The particle effects: art.hitParticle ("hitParticle") and art.smashParticle ("smashParticle").
    art::WorldArt art;
};

/// Builds the world into `scene`.
GameWorld BuildGameWorld(Scene& scene);

/// A bottle of the given kind ("Wine" or "Water") with its collider, for the templates and for tests.
GameObject& BuildBottle(Scene& scene, Transform* parent, const char* name, const char* tag);

} // namespace bl::content
