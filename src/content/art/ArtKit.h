#pragma once
// The building blocks of the scene's art: unit meshes shared by every piece (scaled per object, so
// that equal pieces draw in one instanced batch), the palette of materials, and Piece(), which hangs
// one drawn part under a parent. Meshes and materials live for the process. Main thread only.

#include "engine/render/Material.h"
#include "engine/render/Mesh.h"

#include <glm/glm.hpp>
#include <memory>

namespace bl {
class GameObject;
class Scene;
class Transform;
} // namespace bl

namespace bl::content::art {

using MeshPtr = std::shared_ptr<Mesh>;
using MaterialPtr = std::shared_ptr<Material>;

/// Unit shapes centred on the origin: a 1 × 1 × 1 box, a cylinder and a cone of diameter 1 and height 1
/// along y, a sphere of diameter 1, a capsule of diameter 1 and height 2, and a 1 × 1 plane facing +y.
/// `smallSphere`, `smallCylinder` and `smallCapsule` have fewer facets; Piece() draws them for pieces too thin
/// to show more (fingers, rims, moustaches: a third of the capsule's triangles each).
/// `tinySphere` and `tinyCylinder` have fewer still, for the many far bottles on the shelves, a few pixels
/// wide on any screen.
struct UnitShapes {
    MeshPtr box, cylinder, cone, sphere, capsule, plane, smallSphere, smallCylinder, tinySphere, tinyCylinder,
        smallCapsule;
};
const UnitShapes& Unit();

/// Every material of the scene, named for what it covers.
struct Palette {
    MaterialPtr barWood, barWoodDark, barTop, floorWood, floorWoodDark, wallWood, wallWoodDark, shelfWood;
    MaterialPtr brass, iron, rope, lampGlow, windowGlow;
    MaterialPtr wineGlass, cork, wineLabel, wineLabelBand, waterGlass, waterCap, waterLabel;
    MaterialPtr shelfGlassGreen, shelfGlassAmber, shelfGlassRed, shelfGlassBlue, shelfLabel;
    MaterialPtr skin, skinShade, eyeWhite, eyeDark, mouth, cheek;
    MaterialPtr coatNavy, coatButton, capWhite, capBand, capPeak, beardWhite, pipe;
    MaterialPtr dressRed, dressDots, hairBrown, apronWhite, panIron;
    MaterialPtr shirtStriped, shirtStripe, vestDark, hairBlack, rag;
    MaterialPtr barrel, barrelHoop, sailCloth, hullDark, hullStripe, sea, lighthouse, lighthouseRed, lifeRing,
        lifeRingRed, parrotGreen, parrotRed, parrotYellow;
};
const Palette& Colors();

/// A drawn child of `parent` named `name`: `mesh` with `material`, at local `position`, `scale` and
/// `euler` (degrees). A unit sphere less than kSmallPiece across, or a unit cylinder or capsule less
/// than that in diameter, gets the small shape's mesh.
/// Local size below which a round piece (eyes, buttons, rails, the shelves' bottles) is drawn with fewer
/// facets: at most some 15 pixels across at the game's camera distances, where more facets do not show.
inline constexpr float kSmallPiece = 0.25f;

GameObject& Piece(Scene& scene, Transform& parent, const char* name, const MeshPtr& mesh,
                  const MaterialPtr& material, glm::vec3 position, glm::vec3 scale,
                  glm::vec3 euler = glm::vec3(0.0f));
/// A capsule of `diameter` from `from` to `to` (local points of `parent`): arms, legs, rails.
GameObject& Limb(Scene& scene, Transform& parent, const char* name, const MaterialPtr& material,
                 glm::vec3 from, glm::vec3 to, float diameter);
/// An undrawn child that groups pieces.
Transform& Group(Scene& scene, Transform* parent, const char* name, glm::vec3 position,
                 glm::vec3 euler = glm::vec3(0.0f), glm::vec3 scale = glm::vec3(1.0f));

} // namespace bl::content::art
