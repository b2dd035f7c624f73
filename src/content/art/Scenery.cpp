/*
 * Furnishes the menu's view with props put together from simple meshes and shared materials.
 * BuildMenuScenery hands a parent transform to the prop builders; each builder makes a group at
 * the given place and hangs its pieces on it in local coordinates, so turning or moving the group
 * carries the whole prop. Ring is the shared helper for circular parts and places its pieces
 * directly around the parent it is given.
 */
#include "content/art/Scenery.h"

#include "content/art/ArtKit.h"
#include "engine/render/ProceduralMesh.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

#include <cmath>
#include <numbers>

namespace bl::content::art {
namespace {

using glm::vec3;

// Built on the first call and shared by all barrels after that; being static, it keeps the
// returned reference valid. The pairs are radius and height: the profile starts and ends on the
// axis, which closes both ends, and bulges to 0.5 halfway up. The origin is at the foot, and the
// barrel is 0.9 high.
const MeshPtr& BarrelMesh() {
    static const MeshPtr mesh = MakeLathe(
        {{0.0f, 0.0f}, {0.4f, 0.0f}, {0.46f, 0.2f}, {0.5f, 0.45f}, {0.46f, 0.7f}, {0.4f, 0.9f}, {0.0f, 0.9f}},
        24, 50.0f);
    return mesh;
}

void Barrel(Scene& scene, Transform& parent, vec3 at, vec3 euler) {
    const Palette& c = Colors();
    Transform& barrel = Group(scene, &parent, "barrel", at, euler);
    Piece(scene, barrel, "barrelBody", BarrelMesh(), c.barrel, vec3(0.0f), vec3(1.0f));
    // The hoops come in two sizes to follow the bulge: the profile's radius is about 0.44 at
    // height 0.12 but 0.48 at 0.32, so the inner pair below is scaled wider.
    for (const float y : {0.12f, 0.78f}) {
        Piece(scene, barrel, "barrelHoop", Unit().cylinder, c.barrelHoop, {0.0f, y, 0.0f},
              {0.92f, 0.06f, 0.92f});
    }
    for (const float y : {0.32f, 0.58f}) {
        Piece(scene, barrel, "barrelHoop", Unit().cylinder, c.barrelHoop, {0.0f, y, 0.0f},
              {1.03f, 0.06f, 1.03f});
    }
}

// Pieces set around a circle of `radius` in the parent's xy plane.
void Ring(Scene& scene, Transform& parent, const char* name, const MaterialPtr& a, const MaterialPtr& b,
          float radius, float thickness, int count) {
    // Even pieces take material a and odd ones b, so two colours alternate all the way round when
    // count is even; an odd count would put two of a side by side where the circle closes. A count
    // of 0 adds nothing.
    for (int i = 0; i < count; ++i) {
        const float angle =
            2.0f * std::numbers::pi_v<float> * static_cast<float>(i) / static_cast<float>(count);
        const float degrees = glm::degrees(angle);
        // The side of a regular polygon with count corners, lengthened by 15 % so that neighbours
        // overlap. For radius 0.36 and 8 pieces it is 0.276 * 1.15 = 0.317.
        const float chord =
            2.0f * radius * std::sin(std::numbers::pi_v<float> / static_cast<float>(count)) * 1.15f;
        // The capsule's long axis is y, which is already the tangent at angle 0; turning it by the
        // piece's own angle keeps it tangent all round. Piece 2 of 8 sits at 90 degrees, at the
        // top, and lies level.
        Piece(scene, parent, name, Unit().capsule, (i % 2 == 0) ? a : b,
              {radius * std::cos(angle), radius * std::sin(angle), 0.0f},
              {thickness, chord * 0.5f, thickness}, {0.0f, 0.0f, degrees});
    }
}

void ShipsWheel(Scene& scene, Transform& parent, vec3 at) {
    const Palette& c = Colors();
    // The wheel hangs flat on the wall, facing the room (+x).
    Transform& wheel = Group(scene, &parent, "shipsWheel", at, {0.0f, 90.0f, 0.0f});
    Ring(scene, wheel, "wheelRim", c.barrel, c.barrel, 0.55f, 0.09f, 16);
    // Turned about x so that the cylinder's axis runs along z, the axis the rim is built around.
    Piece(scene, wheel, "wheelHub", Unit().cylinder, c.brass, vec3(0.0f), {0.24f, 0.12f, 0.24f},
          {90.0f, 0.0f, 0.0f});
    for (int i = 0; i < 8; ++i) {
        // The half-step start leaves no spoke pointing straight up or sideways: they stand at
        // 22.5, 67.5 and so on to 337.5 degrees.
        const float degrees = 22.5f + 45.0f * static_cast<float>(i);
        // A group of its own at the hub lets the bar and handle be placed straight up y and turned
        // together. The bar's centre, 0.42, is half its length of 0.84, so it starts at the hub
        // and passes the rim at 0.55; the handle sits beyond the rim.
        Transform& spoke = Group(scene, &wheel, "wheelSpoke", vec3(0.0f), {0.0f, 0.0f, degrees});
        Piece(scene, spoke, "wheelSpokeBar", Unit().box, c.barrel, {0.0f, 0.42f, 0.0f},
              {0.05f, 0.84f, 0.05f});
        Piece(scene, spoke, "wheelHandle", Unit().capsule, c.barrel, {0.0f, 0.78f, 0.0f},
              {0.08f, 0.1f, 0.08f});
    }
}

void LifeRing(Scene& scene, Transform& parent, vec3 at) {
    const Palette& c = Colors();
    Transform& ring = Group(scene, &parent, "lifeRing", at, {0.0f, 90.0f, 0.0f});
    // Eight pieces, an even count, so the two colours alternate without a break. The rope's radius
    // of 0.47 clears the ring's outer edge at 0.36 + 0.08 = 0.44.
    Ring(scene, ring, "lifeRingPart", c.lifeRing, c.lifeRingRed, 0.36f, 0.16f, 8);
    Ring(scene, ring, "lifeRingRope", c.rope, c.rope, 0.47f, 0.025f, 24);
}

// The origin is the middle of the shank, not the foot, so `at` has to be raised by a little over
// half the anchor's height for it to stand on the floor.
void Anchor(Scene& scene, Transform& parent, vec3 at, vec3 euler) {
    const Palette& c = Colors();
    const UnitShapes& u = Unit();
    Transform& anchor = Group(scene, &parent, "anchor", at, euler);
    Piece(scene, anchor, "anchorShank", u.box, c.iron, {0.0f, 0.0f, 0.0f}, {0.08f, 1.1f, 0.08f});
    Piece(scene, anchor, "anchorStock", u.capsule, c.iron, {0.0f, 0.42f, 0.0f}, {0.07f, 0.26f, 0.07f},
          {0.0f, 0.0f, 90.0f});
    // Ring centres on its parent's origin, so it needs a group at the shank's top. With radius 0.1
    // its lowest point is at 0.54, just meeting the shank's end at 0.55.
    Transform& top = Group(scene, &anchor, "anchorTop", {0.0f, 0.64f, 0.0f});
    Ring(scene, top, "anchorRing", c.iron, c.iron, 0.1f, 0.035f, 8);
    // The sign mirrors both the offset and the angle; changing one without the other would break
    // the symmetry.
    for (const float side : {-1.0f, 1.0f}) {
        Piece(scene, anchor, "anchorArm", u.capsule, c.iron, {side * 0.22f, -0.46f, 0.0f},
              {0.07f, 0.26f, 0.07f}, {0.0f, 0.0f, side * 60.0f});
        Piece(scene, anchor, "anchorFluke", u.cone, c.iron, {side * 0.42f, -0.3f, 0.0f}, {0.16f, 0.2f, 0.06f},
              {0.0f, 0.0f, side * -20.0f});
    }
}

// The bottle lies along z. Its body, neck and cork share y 0.2 and the same quarter turn about x,
// so they stay on one axis; a change to one height has to be made to all three.
void ShipInABottle(Scene& scene, Transform& parent, vec3 at) {
    const Palette& c = Colors();
    const UnitShapes& u = Unit();
    Transform& bottle = Group(scene, &parent, "shipInABottle", at, {0.0f, 0.0f, 0.0f});
    Piece(scene, bottle, "shipHull", u.sphere, c.hullDark, {0.0f, 0.1f, 0.0f}, {0.16f, 0.12f, 0.6f});
    Piece(scene, bottle, "shipStripe", u.box, c.hullStripe, {0.0f, 0.12f, 0.0f}, {0.165f, 0.02f, 0.48f});
    // Mast and sail share a z, so the pair moves together along the hull.
    for (const float z : {-0.14f, 0.12f}) {
        Piece(scene, bottle, "shipMast", u.cylinder, c.barWoodDark, {0.0f, 0.3f, z}, {0.015f, 0.4f, 0.015f});
        Piece(scene, bottle, "shipSail", u.box, c.sailCloth, {0.0f, 0.32f, z}, {0.01f, 0.24f, 0.2f});
    }
    // The cradle reaches below the group's origin, to -0.1 - 0.03 = -0.13, so `at` must lie that
    // far above the surface it rests on.
    Piece(scene, bottle, "shipCradle", u.box, c.barWoodDark, {0.0f, -0.1f, 0.0f}, {0.3f, 0.06f, 0.7f});
    Piece(scene, bottle, "shipBottle", u.capsule, c.waterGlass, {0.0f, 0.2f, 0.0f}, {0.5f, 0.45f, 0.5f},
          {90.0f, 0.0f, 0.0f});
    Piece(scene, bottle, "shipBottleNeck", u.cylinder, c.waterGlass, {0.0f, 0.2f, 0.55f},
          {0.16f, 0.22f, 0.16f}, {90.0f, 0.0f, 0.0f});
    Piece(scene, bottle, "shipBottleCork", u.cylinder, c.cork, {0.0f, 0.2f, 0.7f}, {0.13f, 0.1f, 0.13f},
          {90.0f, 0.0f, 0.0f});
}

void Parrot(Scene& scene, Transform& parent, vec3 at) {
    const Palette& c = Colors();
    const UnitShapes& u = Unit();
    Transform& perch = Group(scene, &parent, "parrotPerch", at, {0.0f, 0.0f, 0.0f});
    Piece(scene, perch, "perchPole", u.cylinder, c.barWoodDark, {0.0f, 0.35f, 0.0f}, {0.05f, 0.7f, 0.05f});
    Piece(scene, perch, "perchFoot", u.cylinder, c.barWoodDark, {0.0f, 0.02f, 0.0f}, {0.3f, 0.04f, 0.3f});
    Piece(scene, perch, "perchBar", u.cylinder, c.barWoodDark, {0.0f, 0.7f, 0.0f}, {0.04f, 0.4f, 0.04f},
          {90.0f, 0.0f, 0.0f});
    // The bird's own group starts at 0.72, the top of the bar centred at 0.7 and 0.04 thick. It
    // faces +x, with the beak in front and the tail behind.
    Transform& bird = Group(scene, &perch, "parrot", {0.0f, 0.72f, 0.0f}, {0.0f, 0.0f, 0.0f});
    Piece(scene, bird, "parrotBody", u.sphere, c.parrotGreen, {0.0f, 0.2f, 0.0f}, {0.22f, 0.34f, 0.22f},
          {0.0f, 0.0f, 0.0f});
    Piece(scene, bird, "parrotHead", u.sphere, c.parrotGreen, {0.04f, 0.42f, 0.0f}, vec3(0.18f));
    Piece(scene, bird, "parrotBeak", u.cone, c.parrotYellow, {0.14f, 0.4f, 0.0f}, {0.07f, 0.1f, 0.07f},
          {0.0f, 0.0f, -110.0f});
    // The eye and the wing below exist on the +z side alone, so the bird has to be viewed from
    // there; the menu camera at z 62 does so, with the perch at z 59.8.
    Piece(scene, bird, "parrotEye", u.sphere, c.eyeDark, {0.1f, 0.46f, 0.05f}, vec3(0.035f));
    Piece(scene, bird, "parrotWing", u.sphere, c.parrotRed, {-0.02f, 0.2f, 0.09f}, {0.14f, 0.26f, 0.06f},
          {0.0f, 0.0f, 10.0f});
    Piece(scene, bird, "parrotTail", u.box, c.parrotRed, {-0.08f, -0.02f, 0.0f}, {0.06f, 0.26f, 0.08f},
          {0.0f, 0.0f, 20.0f});
}

} // namespace

// Positions are relative to the transform of worldObjects. Each call adds a complete new set of
// props, so a second call on the same object would double them.
void BuildMenuScenery(Scene& scene, GameObject& worldObjects) {
    Transform& root = worldObjects.transform();
    // The menu camera looks at z 62; the menu's buttons cover the middle, so the props stand to the
    // sides. Barrels stacked on the left near the camera, an anchor leaning on the counter on the right.
    Barrel(scene, root, {3.5f, 0.0f, 58.5f}, vec3(0.0f));
    Barrel(scene, root, {3.3f, 0.0f, 59.45f}, {0.0f, 40.0f, 0.0f});
    // Raised by 0.9, the barrel's height, to rest on the other two, with its z close to the
    // midpoint of 58.5 and 59.45.
    Barrel(scene, root, {3.4f, 0.9f, 58.95f}, {0.0f, 15.0f, 0.0f});
    // The 0.62 lifts the anchor's centre so that its arms come down near the floor; the 12 degrees
    // are its lean.
    Anchor(scene, root, {1.9f, 0.62f, 65.5f}, {0.0f, 90.0f, 12.0f});
    // On the wall a life ring and a ship's wheel; on the counter the parrot and a ship in a bottle.
    LifeRing(scene, root, {-2.55f, 2.05f, 57.6f});
    ShipsWheel(scene, root, {-2.5f, 2.1f, 66.4f});
    Parrot(scene, root, {0.7f, 1.21f, 59.8f});
    ShipInABottle(scene, root, {0.95f, 1.31f, 64.4f});
}

} // namespace bl::content::art
