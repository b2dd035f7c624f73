// The captain, his wife and the bartender. Each character's root stands turned a quarter about the
// vertical, so that the animated parts move in the plane the game camera looks at, and scaled 0.6, so
// that the parts' rest poses give people of a bar's size. Everything below is in the root's units.
#include "content/art/Characters.h"

#include "content/GameWorld.h"
#include "content/art/ArtKit.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

namespace bl::content::art {
namespace {

using glm::vec3;

// Eyes, nose and ears on a head of `radius` centred at `centre`; `front` is +1 when the face looks along
// the root's +z, −1 along −z.
void Face(Scene& scene, Transform& head, vec3 centre, float radius, float front) {
    const UnitShapes& u = Unit();
    const Palette& c = Colors();
    const float f = front;
    for (const float side : {-1.0f, 1.0f}) {
        const vec3 eye = centre + vec3(side * radius * 0.36f, radius * 0.22f, f * radius * 0.84f);
        Piece(scene, head, "eye", u.sphere, c.eyeWhite, eye, vec3(radius * 0.3f));
        Piece(scene, head, "pupil", u.sphere, c.eyeDark, eye + vec3(0.0f, 0.0f, f * radius * 0.1f),
              vec3(radius * 0.16f));
        Piece(scene, head, "ear", u.sphere, c.skinShade, centre + vec3(side * radius * 0.95f, 0.0f, 0.0f),
              vec3(radius * 0.3f, radius * 0.42f, radius * 0.22f));
    }
    Piece(scene, head, "nose", u.sphere, c.skinShade,
          centre + vec3(0.0f, -radius * 0.05f, f * radius * 0.98f),
          vec3(radius * 0.34f, radius * 0.3f, radius * 0.3f));
}

void DressCaptain(Scene& scene, Transform& captain, Transform& head, Transform& arm) {
    const UnitShapes& u = Unit();
    const Palette& c = Colors();

    // The body: a broad navy coat with brass buttons, leaning on the bar.
    Piece(scene, captain, "captainCoat", u.sphere, c.coatNavy, {1.55f, -1.1f, 0.0f}, {1.15f, 1.45f, 0.85f});
    Piece(scene, captain, "captainCollar", u.cylinder, c.coatNavy, {1.75f, -0.33f, 0.0f},
          {0.62f, 0.22f, 0.56f});
    for (int i = 0; i < 3; ++i) {
        const float y = -0.62f - static_cast<float>(i) * 0.26f;
        Piece(scene, captain, "captainButton", u.sphere, c.coatButton, {1.62f, y, 0.42f}, vec3(0.09f));
        Piece(scene, captain, "captainButton", u.sphere, c.coatButton, {1.38f, y, 0.4f}, vec3(0.09f));
    }
    Piece(scene, captain, "captainEpaulette", u.sphere, c.coatButton, {2.28f, -0.55f, 0.1f},
          {0.34f, 0.12f, 0.34f});
    Piece(scene, captain, "captainEpaulette", u.sphere, c.coatButton, {1.15f, -0.62f, 0.1f},
          {0.34f, 0.12f, 0.34f});
    // The upper arms stay with the body; the forearm is the part that moves.
    Limb(scene, captain, "captainUpperArm", c.coatNavy, {1.2f, -0.68f, 0.25f}, {0.25f, -1.2f, 0.9f}, 0.32f);
    Limb(scene, captain, "captainOtherArm", c.coatNavy, {2.25f, -0.68f, 0.2f}, {2.2f, -1.35f, 0.7f}, 0.32f);
    Piece(scene, captain, "captainOtherHand", u.sphere, c.skin, {2.15f, -1.32f, 0.95f}, vec3(0.3f));

    // The head turns about the neck, which is its pivot.
    const vec3 centre{0.0f, 0.34f, 0.0f};
    const float r = 0.37f;
    Piece(scene, head, "captainNeck", u.cylinder, c.skin, {0.0f, 0.04f, 0.0f}, {0.36f, 0.2f, 0.36f});
    Piece(scene, head, "captainFace", u.sphere, c.skin, centre, vec3(r * 2.0f));
    Face(scene, head, centre, r, 1.0f);
    Piece(scene, head, "captainBeard", u.sphere, c.beardWhite, centre + vec3(0.0f, -0.19f, 0.14f),
          {0.74f, 0.5f, 0.56f});
    Piece(scene, head, "captainMoustache", u.capsule, c.beardWhite, centre + vec3(0.0f, -0.1f, 0.36f),
          {0.12f, 0.2f, 0.12f}, {0.0f, 0.0f, 90.0f});
    Piece(scene, head, "captainPipe", u.cylinder, c.pipe, centre + vec3(-0.3f, -0.2f, 0.38f),
          {0.05f, 0.32f, 0.05f}, {0.0f, 0.0f, 70.0f});
    Piece(scene, head, "captainPipeBowl", u.cylinder, c.pipe, centre + vec3(-0.46f, -0.14f, 0.38f),
          {0.11f, 0.14f, 0.11f});
    // The cap: a white crown wider than the head, a navy band, a black peak over the face, a gold badge.
    Piece(scene, head, "captainCapBand", u.cylinder, c.capBand, centre + vec3(0.0f, 0.26f, 0.0f),
          {0.76f, 0.14f, 0.76f});
    Piece(scene, head, "captainCap", u.cylinder, c.capWhite, centre + vec3(0.0f, 0.38f, 0.0f),
          {0.86f, 0.12f, 0.86f});
    Piece(scene, head, "captainCapTop", u.sphere, c.capWhite, centre + vec3(0.0f, 0.44f, 0.0f),
          {0.86f, 0.1f, 0.86f});
    Piece(scene, head, "captainCapPeak", u.cylinder, c.capPeak, centre + vec3(0.0f, 0.2f, 0.28f),
          {0.62f, 0.04f, 0.36f}, {-14.0f, 0.0f, 0.0f});
    Piece(scene, head, "captainCapBadge", u.sphere, c.coatButton, centre + vec3(0.0f, 0.28f, 0.38f),
          {0.16f, 0.12f, 0.06f});

    // The forearm rests on the bar; at rest it points from the elbow (the pivot) towards the head.
    const float z = 0.9f;
    Piece(scene, arm, "captainElbow", u.sphere, c.coatNavy, {0.0f, 0.0f, z}, vec3(0.34f));
    Limb(scene, arm, "captainForearm", c.coatNavy, {0.0f, 0.0f, z}, {0.0f, 1.05f, z}, 0.3f);
    Piece(scene, arm, "captainCuff", u.cylinder, c.coatButton, {0.0f, 1.08f, z}, {0.31f, 0.07f, 0.31f});
    Piece(scene, arm, "captainHand", u.sphere, c.skin, {0.0f, 1.28f, z}, {0.32f, 0.36f, 0.32f});
}

void DressWife(Scene& scene, Transform& wife, Transform& head, Transform& arm) {
    const UnitShapes& u = Unit();
    const Palette& c = Colors();

    // She looks along her root's −z, towards the camera.
    Piece(scene, wife, "wifeDress", u.sphere, c.dressRed, {2.15f, -0.78f, 0.0f}, {0.95f, 1.3f, 0.72f});
    Piece(scene, wife, "wifeCollar", u.cylinder, c.apronWhite, {2.15f, -0.13f, 0.0f}, {0.44f, 0.12f, 0.4f});
    const vec3 dots[] = {{1.95f, -0.53f, -0.33f},
                         {2.32f, -0.65f, -0.34f},
                         {2.1f, -0.88f, -0.36f},
                         {2.42f, -0.98f, -0.31f},
                         {1.86f, -1.03f, -0.3f}};
    for (const vec3& dot : dots) {
        Piece(scene, wife, "wifeDressDot", u.sphere, c.dressDots, dot, {0.11f, 0.11f, 0.04f});
    }
    Piece(scene, wife, "wifeSleeve", u.sphere, c.dressRed, {1.7f, -0.33f, 0.0f}, vec3(0.36f));
    Piece(scene, wife, "wifeSleeve", u.sphere, c.dressRed, {2.6f, -0.33f, 0.0f}, vec3(0.36f));
    Limb(scene, wife, "wifeOtherArm", c.skin, {1.66f, -0.43f, -0.1f}, {1.75f, -1.0f, -0.55f}, 0.18f);

    const vec3 centre{0.0f, 0.32f, 0.0f};
    const float r = 0.34f;
    Piece(scene, head, "wifeNeck", u.cylinder, c.skin, {0.0f, 0.02f, 0.0f}, {0.24f, 0.2f, 0.24f});
    Piece(scene, head, "wifeFace", u.sphere, c.skin, centre, vec3(r * 2.0f));
    Face(scene, head, centre, r, -1.0f);
    Piece(scene, head, "wifeHair", u.sphere, c.hairBrown, centre + vec3(0.0f, 0.1f, 0.1f),
          {0.76f, 0.66f, 0.66f});
    Piece(scene, head, "wifeBun", u.sphere, c.hairBrown, centre + vec3(0.0f, 0.42f, 0.08f), vec3(0.36f));
    Piece(scene, head, "wifeLips", u.sphere, c.mouth, centre + vec3(0.0f, -0.17f, -0.3f),
          {0.14f, 0.07f, 0.06f});
    for (const float side : {-1.0f, 1.0f}) {
        Piece(scene, head, "wifeCheek", u.sphere, c.cheek, centre + vec3(side * 0.2f, -0.06f, -0.26f),
              {0.12f, 0.08f, 0.04f});
        Piece(scene, head, "wifeEarring", u.sphere, c.coatButton, centre + vec3(side * 0.33f, -0.14f, 0.0f),
              vec3(0.07f));
    }

    // The arm that hits: raised 45° towards the captain, with a frying pan. Hidden until busted.
    Transform& raised = Group(scene, &arm, "wifeRaisedArm", {0.0f, 0.0f, -0.5f}, {0.0f, 0.0f, 45.0f});
    Limb(scene, raised, "wifeArmSleeve", c.dressRed, {0.0f, 0.0f, 0.0f}, {0.35f, 0.0f, 0.0f}, 0.3f);
    Limb(scene, raised, "wifeForearm", c.skin, {0.3f, 0.0f, 0.0f}, {1.05f, 0.0f, 0.0f}, 0.18f);
    Piece(scene, raised, "wifeHand", u.sphere, c.skin, {1.1f, 0.0f, 0.0f}, vec3(0.22f));
    Piece(scene, raised, "wifePanHandle", u.cylinder, c.barWoodDark, {1.4f, 0.0f, 0.0f}, {0.1f, 0.55f, 0.1f},
          {0.0f, 0.0f, 90.0f});
    Piece(scene, raised, "wifePan", u.cylinder, c.panIron, {1.95f, 0.0f, 0.0f}, {0.78f, 0.1f, 0.78f},
          {90.0f, 0.0f, 0.0f});
    Piece(scene, raised, "wifePanRim", u.cylinder, c.iron, {1.95f, 0.0f, -0.03f}, {0.64f, 0.1f, 0.64f},
          {90.0f, 0.0f, 0.0f});
}

void DressBartender(Scene& scene, Transform& bartender, Transform& hand, Transform& armOne,
                    Transform& armTwo) {
    const UnitShapes& u = Unit();
    const Palette& c = Colors();

    // A striped shirt, a dark waistcoat and an apron, behind the bar; the body stands between the
    // two ends of the hand's wipe.
    const float x = -0.55f;
    Piece(scene, bartender, "bartenderShirt", u.sphere, c.shirtStriped, {x, 0.1f, 0.0f}, {1.1f, 1.5f, 0.8f});
    for (int i = 0; i < 4; ++i) {
        Piece(scene, bartender, "bartenderStripe", u.cylinder, c.shirtStripe,
              {x, 0.45f - 0.22f * static_cast<float>(i), 0.0f},
              {1.02f - 0.04f * static_cast<float>(i % 2), 0.06f, 0.76f});
    }
    Piece(scene, bartender, "bartenderVest", u.sphere, c.vestDark, {x, -0.05f, 0.06f}, {1.0f, 1.2f, 0.76f});
    Piece(scene, bartender, "bartenderApron", u.box, c.apronWhite, {x, -0.45f, 0.38f}, {0.8f, 0.6f, 0.06f});
    Piece(scene, bartender, "bartenderBowTie", u.sphere, c.shirtStripe, {x, 0.6f, 0.36f},
          {0.3f, 0.12f, 0.1f});

    // The head does not move: it is part of the body.
    const vec3 centre{x, 1.16f, 0.0f};
    const float r = 0.34f;
    Piece(scene, bartender, "bartenderNeck", u.cylinder, c.skin, {x, 0.78f, 0.0f}, {0.26f, 0.2f, 0.26f});
    Piece(scene, bartender, "bartenderFace", u.sphere, c.skin, centre, vec3(r * 2.0f));
    Face(scene, bartender, centre, r, 1.0f);
    Piece(scene, bartender, "bartenderHair", u.sphere, c.hairBlack, centre + vec3(0.0f, 0.16f, -0.06f),
          {0.72f, 0.5f, 0.66f});
    Piece(scene, bartender, "bartenderMoustache", u.capsule, c.hairBlack, centre + vec3(0.0f, -0.13f, 0.32f),
          {0.1f, 0.22f, 0.1f}, {0.0f, 0.0f, 90.0f});
    Piece(scene, bartender, "bartenderGlass", u.cylinder, c.waterGlass, {x + 0.55f, -0.17f, 1.0f},
          {0.2f, 0.3f, 0.2f});
    Piece(scene, bartender, "bartenderOtherHand", u.sphere, c.skin, {x + 0.72f, -0.15f, 1.0f}, vec3(0.24f));

    // The arms swing at the shoulders; the hand wipes the bar with its rag.
    for (Transform* arm : {&armOne, &armTwo}) {
        Piece(scene, *arm, "bartenderSleeve", u.sphere, c.shirtStriped, {0.0f, -0.2f, 0.2f},
              {0.36f, 0.62f, 0.36f});
        Piece(scene, *arm, "bartenderSleeveCuff", u.cylinder, c.shirtStripe, {0.0f, -0.48f, 0.2f},
              {0.28f, 0.06f, 0.28f});
    }
    Piece(scene, hand, "bartenderRag", u.box, c.rag, {0.0f, -0.05f, 0.0f}, {0.5f, 0.05f, 0.36f},
          {0.0f, 12.0f, 0.0f});
    Piece(scene, hand, "bartenderHand", u.sphere, c.skin, {0.0f, 0.1f, 0.0f}, {0.3f, 0.24f, 0.32f});
}

} // namespace

void DressCharacters(Scene& scene, const GameWorld& world) {
    DressCaptain(scene, *world.captainsHead->parent(), *world.captainsHead, *world.captainsArm);
    DressWife(scene, *world.wifesHead->parent(), *world.wifesHead, *world.wifesArm);
    DressBartender(scene, *world.bartendersHand->parent(), *world.bartendersHand, *world.bartendersArmOne,
                   *world.bartendersArmTwo);
}

} // namespace bl::content::art
