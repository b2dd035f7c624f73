// The two bottles of the game. They must tell apart at a glance on a phone, for every player: the wine
// bottle is tall, slim and dark with a long neck; the water bottle is short, round and light blue.
#include "content/art/Art.h"
#include "content/art/ArtKit.h"
#include "engine/render/ProceduralMesh.h"
#include "engine/scene/GameObject.h"

namespace bl::content::art {
namespace {

struct BottleMeshes {
    MeshPtr wineGlass, wineLabel, wineBand, cork;
    MeshPtr waterGlass, waterLabel, cap;
};

// The profiles turn about the bottle's axis, from the foot (y 0) upwards; the collider is 0.3 wide
// and 0.45 tall, so no bottle is wider than 0.3 or taller than 0.46.
const BottleMeshes& Meshes() {
    static const BottleMeshes meshes = [] {
        BottleMeshes m;
        m.wineGlass = MakeLathe({{0.0f, 0.0f},
                                 {0.082f, 0.0f},
                                 {0.09f, 0.012f},
                                 {0.09f, 0.26f},
                                 {0.084f, 0.29f},
                                 {0.062f, 0.32f},
                                 {0.036f, 0.35f},
                                 {0.03f, 0.38f},
                                 {0.03f, 0.42f},
                                 {0.034f, 0.425f},
                                 {0.034f, 0.435f},
                                 {0.0f, 0.435f}},
                                24, 40.0f);
        m.wineLabel = MakeLathe({{0.0935f, 0.08f}, {0.0935f, 0.21f}}, 24);
        m.wineBand = MakeLathe({{0.094f, 0.185f}, {0.094f, 0.205f}}, 24);
        m.cork = MakeLathe({{0.0f, 0.43f}, {0.027f, 0.43f}, {0.027f, 0.462f}, {0.0f, 0.462f}}, 12);
        m.waterGlass = MakeLathe({{0.0f, 0.0f},
                                  {0.1f, 0.0f},
                                  {0.125f, 0.025f},
                                  {0.13f, 0.07f},
                                  {0.128f, 0.17f},
                                  {0.116f, 0.22f},
                                  {0.085f, 0.26f},
                                  {0.05f, 0.285f},
                                  {0.042f, 0.3f},
                                  {0.042f, 0.325f},
                                  {0.0f, 0.325f}},
                                 24, 60.0f);
        m.waterLabel = MakeLathe({{0.1315f, 0.08f}, {0.1315f, 0.15f}}, 24);
        m.cap = MakeLathe({{0.0f, 0.315f}, {0.05f, 0.315f}, {0.05f, 0.37f}, {0.0f, 0.37f}}, 16, 30.0f);
        return m;
    }();
    return meshes;
}

} // namespace

void DressBottle(Scene& scene, GameObject& bottle, BottleKind kind) {
    const BottleMeshes& m = Meshes();
    const Palette& c = Colors();
    Transform& t = bottle.transform();
    const glm::vec3 one(1.0f);
    if (kind == BottleKind::Wine) {
        Piece(scene, t, "wineBottleGlass", m.wineGlass, c.wineGlass, {}, one);
        Piece(scene, t, "wineBottleLabel", m.wineLabel, c.wineLabel, {}, one);
        Piece(scene, t, "wineBottleBand", m.wineBand, c.wineLabelBand, {}, one);
        Piece(scene, t, "wineBottleCork", m.cork, c.cork, {}, one);
    } else {
        Piece(scene, t, "waterBottleLabel", m.waterLabel, c.waterLabel, {}, one);
        Piece(scene, t, "waterBottleCap", m.cap, c.waterCap, {}, one);
        Piece(scene, t, "waterBottleGlass", m.waterGlass, c.waterGlass, {}, one);
    }
}

} // namespace bl::content::art
