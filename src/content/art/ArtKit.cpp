/*
 * Supplies the shared meshes and materials of the scene's art and hangs drawn parts under a
 * parent. Unit() and Colors() each build their set on the first call and hand out the same one
 * afterwards. Piece() creates a child, sets its local transform and picks a coarser mesh for small
 * round shapes; Limb() uses it to stretch a capsule between two points. Group() makes a bare node
 * whose transform carries over to the pieces hung under it.
 */
#include "content/art/ArtKit.h"

#include "engine/render/MeshRenderer.h"
#include "engine/render/ProceduralMesh.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Transform.h"

#include <algorithm>
#include <glm/gtx/quaternion.hpp>

namespace bl::content::art {
namespace {

// Each call makes a new opaque material; the other makers start from this one and change what
// differs.
MaterialPtr Matte(glm::vec3 rgb, float roughness = 0.85f) {
    auto m = std::make_shared<Material>();
    m->baseColor = glm::vec4(rgb, 1.0f);
    m->roughness = roughness;
    return m;
}

MaterialPtr Glossy(glm::vec3 rgb, float roughness = 0.2f) {
    return Matte(rgb, roughness);
}

// The alpha and the transparent flag are set together: the alpha says how much shows through, the
// flag marks the material as see-through. In the palette only waterGlass is made this way.
MaterialPtr Glass(glm::vec3 rgb, float opacity) {
    auto m = Matte(rgb, 0.05f);
    m->baseColor.a = opacity;
    m->transparent = true;
    return m;
}

// Unlit, so lamps and windows keep their colour whatever the scene's lights do. The emission may
// be zero, as for windowGlow.
MaterialPtr Glow(glm::vec3 rgb, glm::vec3 emission) {
    auto m = Matte(rgb, 1.0f);
    m->emission = emission;
    m->unlit = true;
    return m;
}

// Maps 0–255 channels to 0–1 with no other conversion: (214, 168, 72) becomes about (0.84, 0.66,
// 0.28). The ints become floats before the division, so nothing is truncated.
glm::vec3 Rgb(int r, int g, int b) {
    return glm::vec3(r, g, b) / 255.0f;
}

} // namespace

const UnitShapes& Unit() {
    // Filled by position, so the order must follow the members of UnitShapes. They all have one
    // type, and a swapped pair would still compile. Each coarser shape keeps the dimensions of its
    // full one, so replacing it leaves a piece's size unchanged.
    static const UnitShapes shapes{
        MakeBox(glm::vec3(1.0f)), MakeCylinder(0.5f, 1.0f, 20),   MakeCone(0.5f, 1.0f, 20),
        MakeSphere(0.5f, 20, 14), MakeCapsule(0.5f, 2.0f, 20, 8), MakePlane(glm::vec2(1.0f)),
        MakeSphere(0.5f, 12, 8),  MakeCylinder(0.5f, 1.0f, 12),   MakeSphere(0.5f, 8, 6),
        MakeCylinder(0.5f, 1.0f, 8),   MakeCapsule(0.5f, 2.0f, 12, 4),
    };
    return shapes;
}

const Palette& Colors() {
    // The palette is const but the materials it points to are not: changing one at run time
    // changes every piece that uses it. A material added to Palette must also be set here, or its
    // pointer stays null.
    static const Palette p = [] {
        Palette c;
        c.barWood = Matte(Rgb(122, 64, 32), 0.6f);
        c.barWoodDark = Matte(Rgb(92, 46, 22), 0.65f);
        c.barTop = Glossy(Rgb(140, 74, 36), 0.3f);
        c.floorWood = Matte(Rgb(104, 70, 44));
        c.floorWoodDark = Matte(Rgb(86, 56, 36));
        c.wallWood = Matte(Rgb(120, 78, 46));
        c.wallWoodDark = Matte(Rgb(98, 62, 38));
        c.shelfWood = Matte(Rgb(84, 48, 26), 0.7f);
        c.brass = Glossy(Rgb(214, 168, 72), 0.25f);
        c.iron = Glossy(Rgb(52, 52, 58), 0.4f);
        c.rope = Matte(Rgb(190, 160, 110));
        c.lampGlow = Glow(Rgb(255, 200, 110), Rgb(60, 40, 10));
        c.windowGlow = Glow(Rgb(255, 214, 140), glm::vec3(0.0f));
        c.wineGlass = Glossy(Rgb(70, 10, 28), 0.12f);
        c.cork = Matte(Rgb(196, 150, 96));
        c.wineLabel = Matte(Rgb(244, 232, 204));
        c.wineLabelBand = Matte(Rgb(150, 24, 40));
        c.waterGlass = Glass(Rgb(60, 160, 255), 0.62f);
        c.waterCap = Glossy(Rgb(20, 90, 220), 0.3f);
        c.waterLabel = Matte(Rgb(250, 252, 255));
        c.shelfGlassGreen = Glossy(Rgb(28, 84, 40), 0.15f);
        c.shelfGlassAmber = Glossy(Rgb(168, 92, 20), 0.15f);
        c.shelfGlassRed = Glossy(Rgb(110, 16, 30), 0.15f);
        c.shelfGlassBlue = Glossy(Rgb(40, 90, 150), 0.15f);
        c.shelfLabel = Matte(Rgb(230, 218, 186));
        c.skin = Matte(Rgb(240, 180, 140), 0.7f);
        c.skinShade = Matte(Rgb(222, 140, 110), 0.7f);
        c.eyeWhite = Glossy(Rgb(250, 250, 250), 0.3f);
        c.eyeDark = Glossy(Rgb(24, 20, 20), 0.2f);
        c.mouth = Matte(Rgb(120, 30, 34));
        c.cheek = Matte(Rgb(236, 120, 110), 0.8f);
        c.coatNavy = Matte(Rgb(28, 44, 88), 0.75f);
        c.coatButton = Glossy(Rgb(232, 190, 70), 0.25f);
        c.capWhite = Matte(Rgb(245, 245, 240), 0.7f);
        c.capBand = Matte(Rgb(24, 30, 60), 0.7f);
        c.capPeak = Glossy(Rgb(20, 20, 26), 0.3f);
        c.beardWhite = Matte(Rgb(236, 236, 232), 0.95f);
        c.pipe = Glossy(Rgb(90, 50, 24), 0.35f);
        c.dressRed = Matte(Rgb(196, 48, 74), 0.75f);
        c.dressDots = Matte(Rgb(250, 230, 236), 0.8f);
        c.hairBrown = Matte(Rgb(150, 72, 30), 0.8f);
        c.apronWhite = Matte(Rgb(246, 244, 236), 0.85f);
        c.panIron = Glossy(Rgb(34, 34, 38), 0.35f);
        c.shirtStriped = Matte(Rgb(240, 240, 236), 0.8f);
        c.shirtStripe = Matte(Rgb(200, 40, 44), 0.8f);
        c.vestDark = Matte(Rgb(50, 36, 30), 0.75f);
        c.hairBlack = Matte(Rgb(30, 24, 22), 0.7f);
        c.rag = Matte(Rgb(236, 226, 196), 0.95f);
        c.barrel = Matte(Rgb(140, 88, 44), 0.7f);
        c.barrelHoop = Glossy(Rgb(60, 60, 66), 0.4f);
        c.sailCloth = Matte(Rgb(244, 236, 214), 0.9f);
        c.hullDark = Matte(Rgb(70, 40, 26), 0.6f);
        c.hullStripe = Matte(Rgb(226, 190, 80), 0.6f);
        c.sea = Glossy(Rgb(28, 80, 120), 0.2f);
        c.lighthouse = Matte(Rgb(244, 240, 230));
        c.lighthouseRed = Matte(Rgb(200, 40, 44));
        c.lifeRing = Matte(Rgb(248, 246, 240), 0.7f);
        c.lifeRingRed = Matte(Rgb(222, 50, 44), 0.7f);
        c.parrotGreen = Matte(Rgb(40, 170, 70), 0.6f);
        c.parrotRed = Matte(Rgb(224, 40, 40), 0.6f);
        c.parrotYellow = Matte(Rgb(250, 200, 40), 0.6f);
        return c;
    }();
    return p;
}

GameObject& Piece(Scene& scene, Transform& parent, const char* name, const MeshPtr& mesh,
                  const MaterialPtr& material, glm::vec3 position, glm::vec3 scale, glm::vec3 euler) {
    GameObject& go = scene.CreateObject(name, &parent);
    go.transform().SetLocalPosition(position);
    go.transform().SetLocalEulerAngles(euler);
    go.transform().SetLocalScale(scale);
    const UnitShapes& u = Unit();
    MeshPtr drawn = mesh;
    // The swap compares mesh pointers, so it touches only Unit()'s own full shapes; lathe-made
    // bottles, boxes and the tiny shapes are drawn as given. A sphere must be small on all three
    // axes. Cylinders and capsules are judged by thickness alone, so the captain's pipe, 0.05
    // thick and 0.32 long, gets smallCylinder. Only the local scale counts, not that of the
    // parents.
    if (mesh == u.sphere && std::max({scale.x, scale.y, scale.z}) < kSmallPiece) {
        drawn = u.smallSphere;
    } else if (mesh == u.cylinder && std::max(scale.x, scale.z) < kSmallPiece) {
        drawn = u.smallCylinder;
    } else if (mesh == u.capsule && std::max(scale.x, scale.z) < kSmallPiece) {
        drawn = u.smallCapsule;
    }
    go.AddComponent<MeshRenderer>(drawn, material);
    return go;
}

GameObject& Limb(Scene& scene, Transform& parent, const char* name, const MaterialPtr& material,
                 glm::vec3 from, glm::vec3 to, float diameter) {
    const glm::vec3 along = to - from;
    const float length = glm::length(along);
    // The unit capsule is 2 high, hence the half. Adding the diameter carries the ends half a
    // diameter past each point, so limbs that meet overlap. The wife's forearm, 0.75 long and 0.18
    // thick, gets a y scale of 0.465 and is 0.93 long in all.
    GameObject& go = Piece(scene, parent, name, Unit().capsule, material, (from + to) * 0.5f,
                           glm::vec3(diameter, (length + diameter) * 0.5f, diameter));
    // Points that coincide have no direction, and dividing by their length would give NaNs; such a
    // limb stays upright, as high as it is thick.
    if (length > 1e-5f) {
        // Turns the capsule's y axis onto the limb by the shortest arc; glm::rotation needs both
        // directions at unit length. It must follow Piece(), which sets a rotation of its own.
        go.transform().SetLocalRotation(glm::rotation(glm::vec3(0.0f, 1.0f, 0.0f), along / length));
    }
    return go;
}

Transform& Group(Scene& scene, Transform* parent, const char* name, glm::vec3 position, glm::vec3 euler,
                 glm::vec3 scale) {
    // Pieces under a group can be laid out along a plain axis and posed together: the wife's
    // raised arm is built along +x and turned 45° here.
    GameObject& go = scene.CreateObject(name, parent);
    go.transform().SetLocalPosition(position);
    go.transform().SetLocalEulerAngles(euler);
    go.transform().SetLocalScale(scale);
    return go.transform();
}

} // namespace bl::content::art
