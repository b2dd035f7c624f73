// The bar and everything around it. World axes: the bar runs along z (the row of bottles slides
// towards −z), the game camera stands on the +x side looking across it, y is up. The counter's top is
// at y 1.21, where the bottles stand; the captain and his wife sit behind it, the bartender works
// behind it further along, and the back wall with its shelves closes the room at x −2.6, open to the
// evening sky above. The menu camera looks at the same bar 58 units further along, where the scenery
// under `worldObjects` stands.
#include "content/GameWorld.h"
#include "content/art/Art.h"
#include "content/art/ArtKit.h"
#include "content/art/Characters.h"
#include "content/art/Scenery.h"
#include "engine/render/Light.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/RenderSettings.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Transform.h"

#include <cmath>

namespace bl::content::art {
namespace {

using glm::vec3;

// The stretches of the bar that a camera sees: around the characters and around the menu's view.
constexpr float kBarStart = -14.0f;
constexpr float kBarEnd = 78.0f;
constexpr float kBarTopY = 1.21f;

void BuildFloorAndCounter(Scene& scene, Transform& room) {
    const UnitShapes& u = Unit();
    const Palette& c = Colors();
    const float length = kBarEnd - kBarStart;
    const float middle = (kBarStart + kBarEnd) * 0.5f;

    Piece(scene, room, "floor", u.box, c.floorWood, {3.0f, -0.05f, middle}, {18.0f, 0.1f, length});
    for (int i = 0; i < 22; ++i) {
        const float x = -2.4f + 0.5f * static_cast<float>(i);
        Piece(scene, room, "floorSeam", u.box, c.floorWoodDark, {x, 0.002f, middle}, {0.04f, 0.01f, length});
    }

    // The counter: a glossy top on a panelled front, a rounded nosing and a brass foot rail.
    Piece(scene, room, "barTop", u.box, c.barTop, {0.9f, kBarTopY - 0.045f, middle}, {1.5f, 0.09f, length});
    Piece(scene, room, "barNosing", u.cylinder, c.barTop, {1.66f, kBarTopY - 0.05f, middle},
          {0.12f, length, 0.12f}, {90.0f, 0.0f, 0.0f});
    Piece(scene, room, "barFront", u.box, c.barWood, {1.5f, 0.56f, middle}, {0.1f, 1.12f, length});
    Piece(scene, room, "barKick", u.box, c.barWoodDark, {1.56f, 0.08f, middle}, {0.06f, 0.16f, length});
    Piece(scene, room, "barApron", u.box, c.barWoodDark, {1.58f, 1.02f, middle}, {0.06f, 0.12f, length});
    Piece(scene, room, "barBack", u.box, c.barWoodDark, {0.2f, 0.56f, middle}, {0.1f, 1.12f, length});
    for (float z = kBarStart; z <= kBarEnd; z += 0.8f) {
        Piece(scene, room, "barPanel", u.box, c.barWoodDark, {1.565f, 0.56f, z}, {0.04f, 0.74f, 0.06f});
    }
    Piece(scene, room, "footRail", u.cylinder, c.brass, {2.0f, 0.28f, middle}, {0.08f, length, 0.08f},
          {90.0f, 0.0f, 0.0f});
    for (float z = kBarStart + 1.0f; z <= kBarEnd; z += 3.0f) {
        Piece(scene, room, "footRailBracket", u.box, c.brass, {1.78f, 0.28f, z}, {0.44f, 0.04f, 0.04f});
    }
}

// Decorative bottles of many shapes for the shelves, cycling through a short pattern.
void ShelfBottles(Scene& scene, Transform& room, float y, float from, float to, int seed) {
    const UnitShapes& u = Unit();
    const Palette& c = Colors();
    const MaterialPtr glasses[] = {c.shelfGlassGreen, c.shelfGlassAmber, c.shelfGlassRed,
                                   c.shelfGlassBlue,  c.shelfGlassGreen, c.shelfGlassAmber};
    int i = seed;
    for (float z = from; z <= to; ++i) {
        const int kind = i % 6;
        const float h = 0.26f + 0.05f * static_cast<float>((i * 7) % 4);
        const float r = kind == 3 ? 0.1f : 0.06f + 0.01f * static_cast<float>(i % 3);
        const float x = -2.38f + 0.04f * static_cast<float>(i % 2);
        const MaterialPtr& glass = glasses[kind];
        Piece(scene, room, "shelfBottle", u.tinyCylinder, glass, {x, y + h * 0.5f, z}, {r * 2.0f, h, r * 2.0f});
        Piece(scene, room, "shelfBottleShoulder", u.tinySphere, glass, {x, y + h, z},
              {r * 2.0f, r * 1.2f, r * 2.0f});
        Piece(scene, room, "shelfBottleNeck", u.tinyCylinder, glass, {x, y + h + 0.07f, z},
              {0.045f, 0.12f, 0.045f});
        if (kind != 3) {
            Piece(scene, room, "shelfBottleLabel", u.tinyCylinder, c.shelfLabel, {x, y + h * 0.45f, z},
                  {r * 2.05f, h * 0.3f, r * 2.05f});
        }
        z += r * 2.0f + 0.08f + 0.05f * static_cast<float>((i * 5) % 3);
        if (i % 9 == 8) {
            z += 0.4f;
        }
    }
}

void BuildBackWall(Scene& scene, Transform& room) {
    const UnitShapes& u = Unit();
    const Palette& c = Colors();
    const float length = kBarEnd - kBarStart;
    const float middle = (kBarStart + kBarEnd) * 0.5f;

    Piece(scene, room, "backWall", u.box, c.wallWood, {-2.75f, 1.5f, middle}, {0.2f, 3.0f, length});
    Piece(scene, room, "wainscot", u.box, c.wallWoodDark, {-2.63f, 0.55f, middle}, {0.06f, 1.1f, length});
    for (int i = 0; i < 6; ++i) {
        const float y = 1.25f + 0.3f * static_cast<float>(i);
        Piece(scene, room, "wallSeam", u.box, c.wallWoodDark, {-2.64f, y, middle}, {0.02f, 0.025f, length});
    }
    Piece(scene, room, "cornice", u.box, c.shelfWood, {-2.6f, 3.04f, middle}, {0.42f, 0.12f, length});
    Piece(scene, room, "corniceLip", u.cylinder, c.shelfWood, {-2.4f, 2.96f, middle}, {0.1f, length, 0.1f},
          {90.0f, 0.0f, 0.0f});
    for (float z = kBarStart + 2.0f; z <= kBarEnd; z += 4.5f) {
        Piece(scene, room, "wallPost", u.box, c.shelfWood, {-2.58f, 1.5f, z}, {0.14f, 3.0f, 0.24f});
    }
    for (const float y : {1.62f, 2.28f}) {
        Piece(scene, room, "shelf", u.box, c.shelfWood, {-2.42f, y, middle}, {0.38f, 0.05f, length});
        Piece(scene, room, "shelfLip", u.box, c.shelfWood, {-2.24f, y + 0.03f, middle},
              {0.02f, 0.06f, length});
    }
    // Bottles only where a camera sees the shelves.
    int seed = 0;
    for (const auto& [from, to] : {std::pair{-9.0f, 15.0f}, std::pair{50.0f, 74.0f}}) {
        ShelfBottles(scene, room, 1.645f, from, to, seed += 3);
        ShelfBottles(scene, room, 2.305f, from + 0.15f, to, seed += 5);
    }
}

// A lantern on the back wall with its warm point light.
void Lantern(Scene& scene, Transform& room, float z, float y) {
    const UnitShapes& u = Unit();
    const Palette& c = Colors();
    Transform& lantern = Group(scene, &room, "lantern", {-2.32f, y, z});
    Piece(scene, lantern, "lanternArm", u.box, c.iron, {-0.1f, 0.24f, 0.0f}, {0.3f, 0.03f, 0.03f});
    Piece(scene, lantern, "lanternTop", u.cone, c.iron, {0.0f, 0.18f, 0.0f}, {0.2f, 0.1f, 0.2f});
    Piece(scene, lantern, "lanternGlass", u.cylinder, c.lampGlow, {0.0f, 0.05f, 0.0f}, {0.14f, 0.2f, 0.14f});
    Piece(scene, lantern, "lanternBase", u.cylinder, c.iron, {0.0f, -0.07f, 0.0f}, {0.18f, 0.04f, 0.18f});
    GameObject& glow = scene.CreateObject("lanternLight", &lantern);
    glow.transform().SetLocalPosition({0.6f, 0.1f, 0.0f});
    Light& light = glow.AddComponent<Light>();
    light.type = LightType::Point;
    light.color = {1.0f, 0.72f, 0.42f};
    light.intensity = 1.0f;
    light.range = 7.5f;
}

void BuildLights(Scene& scene, Transform& room) {
    // The low evening sun from over the camera's right shoulder, and a cool fill from the left.
    GameObject& sun = scene.CreateObject("sunLight", &room);
    sun.transform().SetEulerAngles({38.0f, -118.0f, 0.0f});
    Light& sunLight = sun.AddComponent<Light>();
    sunLight.color = {1.0f, 0.82f, 0.62f};
    sunLight.intensity = 0.85f;
    GameObject& fill = scene.CreateObject("fillLight", &room);
    fill.transform().SetEulerAngles({20.0f, -50.0f, 0.0f});
    Light& fillLight = fill.AddComponent<Light>();
    fillLight.color = {0.5f, 0.58f, 0.8f};
    fillLight.intensity = 0.3f;

    for (const float z : {0.6f, 4.6f, 8.6f, 58.0f, 66.0f}) {
        Lantern(scene, room, z, 2.72f);
    }
}

void SetSkyAndAmbient() {
    auto sky = std::make_shared<SkyMaterial>();
    sky->SetFloat("_SunAzimuth", -100.0f);
    sky->SetFloat("_SunElevation", 23.0f);
    sky->SetFloat("_SunSize", 0.035f);
    sky->SetFloat("_CloudCover", 0.4f);
    sky->SetColor("_TopColor", {0.2f, 0.3f, 0.58f, 1.0f});
    sky->SetColor("_HorizonColor", {1.0f, 0.66f, 0.42f, 1.0f});
    RenderSettings::SetSkybox(std::move(sky));
    RenderSettings::SetAmbient({0.46f, 0.4f, 0.38f}, {0.22f, 0.16f, 0.13f});
    FogSettings fog;
    fog.enabled = true;
    fog.color = {0.8f, 0.6f, 0.48f};
    fog.start = 30.0f;
    fog.end = 160.0f;
    RenderSettings::SetFog(fog);
}

ParticleSystem& MakeParticles(Scene& scene, const char* name, vec3 position) {
    GameObject& go = scene.CreateObject(name);
    go.transform().SetPosition(position);
    return go.AddComponent<ParticleSystem>();
}

WorldArt BuildParticles(Scene& scene) {
    WorldArt art;
    // A splash of wine rising from where the bottle stood and falling back onto the bar.
    ParticleSystem& wine = MakeParticles(scene, "hitParticle", {1.0f, 1.5f, 3.25f});
    wine.burstCount = 44;
    wine.speed = {1.2f, 2.8f};
    wine.lifetime = {0.45f, 0.8f};
    wine.spreadDegrees = 38.0f;
    wine.startRadius = 0.06f;
    wine.gravity = {0.0f, -7.5f, 0.0f};
    wine.startColor = {0.92f, 0.12f, 0.22f, 1.0f};
    wine.endColor = {0.55f, 0.03f, 0.12f, 0.0f};
    wine.startSize = 0.11f;
    wine.endSize = 0.05f;
    art.hitParticle = &wine;
    // Bright glass shards flying out in every direction but down.
    ParticleSystem& glass = MakeParticles(scene, "smashParticle", {1.0f, 1.4f, 3.25f});
    glass.burstCount = 60;
    glass.speed = {1.5f, 3.8f};
    glass.lifetime = {0.35f, 0.75f};
    glass.spreadDegrees = 80.0f;
    glass.startRadius = 0.08f;
    glass.gravity = {0.0f, -9.0f, 0.0f};
    glass.startColor = {0.75f, 0.92f, 1.0f, 1.0f};
    glass.endColor = {0.4f, 0.7f, 1.0f, 0.0f};
    glass.startSize = 0.09f;
    glass.endSize = 0.02f;
    glass.additive = true;
    art.smashParticle = &glass;
    return art;
}

} // namespace

WorldArt DressWorld(Scene& scene, const GameWorld& world) {
    SetSkyAndAmbient();
    Transform& room = Group(scene, nullptr, "bar", vec3(0.0f));
    BuildFloorAndCounter(scene, room);
    BuildBackWall(scene, room);
    BuildLights(scene, room);
    DressCharacters(scene, world);
    DressBottle(scene, world.startWineOne->gameObject(), BottleKind::Wine);
    DressBottle(scene, world.startWineTwo->gameObject(), BottleKind::Wine);
    BuildMenuScenery(scene, *world.worldObjects);
    return BuildParticles(scene);
}

} // namespace bl::content::art
