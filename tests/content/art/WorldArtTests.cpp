/*
 * Builds bottles or the whole bar in a fresh engine and checks the art by its geometry, without
 * drawing a frame. Renderers gathers the mesh renderers below a transform and DrawnBounds turns
 * their vertices into one box, which the tests compare with the colliders and layout constants of
 * the game. The fixtures own the engine, so object pointers taken while building stay usable for
 * the rest of the test. Render settings are shared by the process and are reset after each test.
 */
#include "content/GameWorld.h"
#include "content/art/Art.h"
#include "engine/core/Time.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/RenderSettings.h"
#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Transform.h"
#include "game/BarLayout.h"

#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <memory>

namespace bl::content {
namespace {

// A scene built by `build` in a fresh engine.
class ArtSceneTest : public ::testing::Test {
protected:
    // Any pointer the callback stores is set once this returns, since LoadSceneNow runs the
    // callback before coming back.
    void Build(std::function<void(Scene&)> build) {
        Time::Reset();
        engine = std::make_unique<Engine>();
        engine->RegisterScene("S", std::move(build));
        engine->LoadSceneNow("S");
    }
    ~ArtSceneTest() override {
        // The engine and its scene go first, then the shared settings such as the skybox are
        // cleared so the next test does not inherit them.
        engine.reset();
        RenderSettings::Reset();
    }
    std::unique_ptr<Engine> engine;
};

// Every renderer under `root`, active or not.
void Renderers(const Transform& root, std::vector<const MeshRenderer*>& out) {
    // Parents come before their children, in child order, so two trees built alike give lists that
    // match index by index. Results are appended to out, which is not cleared.
    if (const MeshRenderer* r = root.gameObject().GetComponent<MeshRenderer>()) {
        out.push_back(r);
    }
    for (const Transform* child : root.children()) {
        Renderers(*child, out);
    }
}

// The box around every renderer under `root`, in `root`'s own space, or in the world's when `inWorld`.
Bounds DrawnBounds(const Transform& root, bool inWorld = false) {
    std::vector<const MeshRenderer*> renderers;
    Renderers(root, renderers);
    // Starts inside out, so the first vertex sets both corners. With no renderer under root it
    // stays that way, so callers that need a real box check for renderers first or rely on their
    // limits failing.
    Bounds b{glm::vec3(std::numeric_limits<float>::max()), glm::vec3(std::numeric_limits<float>::lowest())};
    // Vertices go from mesh to world and then, through the inverse, into root's space; the
    // identity leaves them in the world.
    const glm::mat4 toRoot = inWorld ? glm::mat4(1.0f) : glm::inverse(root.localToWorldMatrix());
    for (const MeshRenderer* r : renderers) {
        const glm::mat4 m = toRoot * r->transform().localToWorldMatrix();
        // Each vertex is transformed, not just the corners of the mesh's box, so a turned part
        // still gets a tight box.
        for (const Vertex& v : r->mesh->vertices()) {
            const glm::vec3 p = glm::vec3(m * glm::vec4(v.position, 1.0f));
            b.min = glm::min(b.min, p);
            b.max = glm::max(b.max, p);
        }
    }
    return b;
}

TEST_F(ArtSceneTest, BottlesStayInsideTheirColliderAndDifferInShape) {
    GameObject* wine = nullptr;
    GameObject* water = nullptr;
    Build([&](Scene& scene) {
        wine = &scene.CreateObject("wine");
        water = &scene.CreateObject("water");
        art::DressBottle(scene, *wine, art::BottleKind::Wine);
        art::DressBottle(scene, *water, art::BottleKind::Water);
    });
    // The collider is given as a centre and full size, so half the size either way gives its
    // corners in the bottle's own space, the same space DrawnBounds uses by default.
    const glm::vec3 half = game::kBottleColliderSize * 0.5f;
    const glm::vec3 low = game::kBottleColliderCenter - half;
    const glm::vec3 high = game::kBottleColliderCenter + half;
    const Bounds wineBox = DrawnBounds(wine->transform());
    const Bounds waterBox = DrawnBounds(water->transform());
    for (const Bounds& b : {wineBox, waterBox}) {
        // The foot stands on the bar; a cork may stand a little proud of the collider's top.
        EXPECT_NEAR(b.min.y, 0.0f, 1e-4f);
        EXPECT_LE(b.max.y, high.y + 0.02f);
        EXPECT_GE(b.min.x, low.x);
        EXPECT_LE(b.max.x, high.x);
        EXPECT_GE(b.min.z, low.z);
        EXPECT_LE(b.max.z, high.z);
    }
    // Told apart by outline as well as colour: the wine bottle is taller, the water bottle stouter.
    EXPECT_GT(wineBox.max.y, waterBox.max.y * 1.2f);
    EXPECT_GT(waterBox.max.x - waterBox.min.x, (wineBox.max.x - wineBox.min.x) * 1.25f);
}

TEST_F(ArtSceneTest, BottleCopiesShareMeshesAndMaterialsSoTheyDrawInstanced) {
    GameObject* a = nullptr;
    GameObject* b = nullptr;
    Build([&](Scene& scene) {
        a = &scene.CreateObject("a");
        b = &scene.CreateObject("b");
        art::DressBottle(scene, *a, art::BottleKind::Wine);
        art::DressBottle(scene, *b, art::BottleKind::Wine);
    });
    std::vector<const MeshRenderer*> ra, rb;
    Renderers(a->transform(), ra);
    Renderers(b->transform(), rb);
    ASSERT_EQ(ra.size(), rb.size());
    ASSERT_FALSE(ra.empty());
    for (size_t i = 0; i < ra.size(); ++i) {
        // The same mesh and material objects are wanted, not equal copies: instancing needs the
        // shared ones. Comparing by index relies on the fixed order in which Renderers collects.
        EXPECT_EQ(ra[i]->mesh, rb[i]->mesh);
        EXPECT_EQ(ra[i]->material, rb[i]->material);
        EXPECT_GT(ra[i]->mesh->triangleCount(), 0);
    }
}

// Each test gets its own full world, so one may move or show parts without affecting the next.
class DressedWorldTest : public ArtSceneTest {
protected:
    void SetUp() override {
        Build([this](Scene& built) {
            world = BuildGameWorld(built);
            scene = &built;
        });
    }
    GameWorld world;
    // Points at the scene owned by the engine in the base class, and is valid as long as that
    // engine.
    Scene* scene = nullptr;
};

TEST_F(DressedWorldTest, EveryMovingPartCarriesArtThatMovesWithIt) {
    const struct {
        const char* name;
        Transform* part;
    } parts[] = {{"captainsHead", world.captainsHead},
                 {"captainsArm", world.captainsArm},
                 {"wifesHead", world.wifesHead},
                 {"wifesArm", world.wifesArm},
                 {"bartendersHand", world.bartendersHand},
                 {"bartendersArmOne", world.bartendersArmOne},
                 {"bartendersArmTwo", world.bartendersArmTwo},
                 {"startWineOne", world.startWineOne},
                 {"startWineTwo", world.startWineTwo}};
    for (const auto& [name, part] : parts) {
        SCOPED_TRACE(name);
        ASSERT_NE(part, nullptr);
        std::vector<const MeshRenderer*> renderers;
        Renderers(*part, renderers);
        EXPECT_FALSE(renderers.empty());
        // Moving the part moves its art by the same amount.
        const Bounds before = DrawnBounds(*part, true);
        const glm::vec3 from = part->position();
        part->SetLocalPosition(part->localPosition() + glm::vec3(0.5f, 0.0f, 0.0f));
        // The 0.5 is in the parent's space, so a turned or scaled parent changes the way it comes
        // out in the world. The real shift is therefore measured, not assumed.
        const glm::vec3 moved = part->position() - from;
        const Bounds after = DrawnBounds(*part, true);
        EXPECT_NEAR(glm::length(after.center() - before.center() - moved), 0.0f, 1e-4f);
        // Keeps the check above from passing on a part that hardly moved: under a parent scaled by
        // 0.4, the step of 0.5 would shrink to 0.2 and fail.
        EXPECT_GT(glm::length(moved), 0.2f);
    }
}

TEST_F(DressedWorldTest, TheWifesArmIsHiddenUntilShown) {
    std::vector<const MeshRenderer*> renderers;
    Renderers(*world.wifesArm, renderers);
    // An empty list would let both loops below pass without checking anything.
    ASSERT_FALSE(renderers.empty());
    for (const MeshRenderer* r : renderers) {
        EXPECT_FALSE(r->gameObject().activeInHierarchy());
    }
    // Switching on the arm alone has to be enough, so the pieces below it must not be switched off
    // themselves and its parents must be active.
    world.wifesArm->gameObject().SetActive(true);
    for (const MeshRenderer* r : renderers) {
        EXPECT_TRUE(r->gameObject().activeInHierarchy());
    }
}

TEST_F(DressedWorldTest, CharactersSitBehindTheBarFacingTheCamera) {
    // The heads stand above the bottles' tops, behind the row, the captain at the drinking point.
    const float bottleTop = 1.21f + game::kBottleColliderSize.y;
    for (Transform* head : {world.captainsHead, world.wifesHead}) {
        const glm::vec3 p = head->position();
        EXPECT_GT(p.y, bottleTop);
        EXPECT_LT(p.x, game::kDrinkPoint.x);
    }
    // Along the bar, z falls from the bartender towards the wife: he is more than 1 beyond the
    // drinking point on the high side, and the captain within 0.2 of it.
    EXPECT_NEAR(world.captainsHead->position().z, game::kDrinkPoint.z, 0.2f);
    // The wife sits beyond the missed-bottle volume, the bartender up the bar where the bottles come from.
    EXPECT_LT(world.wifesHead->position().z, game::kMissedVolumeCenter.z);
    EXPECT_GT(world.bartendersHand->position().z, game::kDrinkPoint.z + 1.0f);
}

TEST_F(DressedWorldTest, MenuSceneryParticlesAndSkyAreInPlace) {
    std::vector<const MeshRenderer*> scenery;
    Renderers(world.worldObjects->transform(), scenery);
    EXPECT_GT(scenery.size(), 10u);
    for (const char* name : {"hitParticle", "smashParticle"}) {
        GameObject* go = scene->Find(name);
        ASSERT_NE(go, nullptr) << name;
        EXPECT_NE(go->GetComponent<ParticleSystem>(), nullptr) << name;
    }
    // The pointers kept in the world must be the very components found by name, so that playing
    // one plays the system in the scene.
    EXPECT_EQ(world.art.hitParticle, scene->Find("hitParticle")->GetComponent<ParticleSystem>());
    EXPECT_EQ(world.art.smashParticle, scene->Find("smashParticle")->GetComponent<ParticleSystem>());
    // Stops here when no skybox was set, as the next line dereferences it.
    ASSERT_NE(RenderSettings::skybox(), nullptr);
    EXPECT_TRUE(RenderSettings::skybox()->HasFloat("_Rotation"));
}

TEST_F(DressedWorldTest, ADrinkSplashesAndASmashScattersShards) {
    for (ParticleSystem* p : {world.art.hitParticle, world.art.smashParticle}) {
        p->Play();
        // Read before any simulation step, so Play() itself has to emit the burst.
        EXPECT_GT(p->particleCount(), 10);
        // Two seconds have to outlast every particle, and nothing new may be emitted meanwhile, or
        // the count would not reach zero.
        p->Simulate(2.0f);
        EXPECT_EQ(p->particleCount(), 0) << "a burst ends on its own";
    }
}

} // namespace
} // namespace bl::content
