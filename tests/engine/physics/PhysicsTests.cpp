#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "engine/scene/Engine.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace bl {
namespace {

class Counter : public Component {
public:
    int entries = 0;
    bool deactivateOnEntry = false;
    void OnTriggerEnter(Collider& other) override {
        ++entries;
        if (deactivateOnEntry) {
            other.gameObject().SetActive(false);
        }
    }
};

class PhysicsTest : public ::testing::Test {
protected:
    PhysicsTest() {
        Time::Reset();
        engine = std::make_unique<Engine>();
        InstallPhysics(*engine);
        engine->RegisterScene("S", [](Scene&) {});
        engine->LoadSceneNow("S");
    }
    ~PhysicsTest() override { engine.reset(); }

    GameObject& Box(const char* name, glm::vec3 position, glm::vec3 size, int layer = 0, bool trigger = false) {
        GameObject& go = engine->activeScene()->CreateObject(name);
        go.transform().SetPosition(position);
        go.SetLayer(layer);
        auto& box = go.AddComponent<BoxCollider>();
        box.size = size;
        box.isTrigger = trigger;
        return go;
    }

    std::unique_ptr<Engine> engine;
};

TEST_F(PhysicsTest, RayReturnsTheFirstColliderOnItsLayers) {
    Box("near", {0.5f, 0, 0}, {0.2f, 1, 1}, 8);
    Box("far", {-0.5f, 0, 0}, {0.2f, 1, 1}, 8);
    Box("other layer", {0.8f, 0, 0}, {0.2f, 1, 1}, 3);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({1, 0, 0}, {-1, 0, 0}, 2.0f, LayerBit(8), hit));
    EXPECT_EQ(hit.transform->gameObject().name(), "near");
    EXPECT_NEAR(hit.distance, 0.4f, 1e-5f);
    ASSERT_TRUE(Physics::Raycast({1, 0, 0}, {-1, 0, 0}, 2.0f, kAllLayers, hit));
    EXPECT_EQ(hit.transform->gameObject().name(), "other layer");
    // Too short to reach, or pointing away, meets nothing.
    EXPECT_FALSE(Physics::Raycast({1, 0, 0}, {-1, 0, 0}, 0.3f, LayerBit(8), hit));
    EXPECT_FALSE(Physics::Raycast({1, 0, 0}, {1, 0, 0}, 2.0f, LayerBit(8), hit));
    // An inactive collider is not there.
    engine->activeScene()->Find("near")->SetActive(false);
    ASSERT_TRUE(Physics::Raycast({1, 0, 0}, {-1, 0, 0}, 2.0f, LayerBit(8), hit));
    EXPECT_EQ(hit.transform->gameObject().name(), "far");
}

TEST_F(PhysicsTest, AColliderThatCrossesATriggerWithinOneFrameStillEntersItOnce) {
    GameObject& volume = Box("volume", {0, 0, 0}, {2, 2, 0.1f}, 0, true);
    auto& counter = volume.AddComponent<Counter>();
    GameObject& bottle = Box("bottle", {0, 0, 5}, {0.2f, 0.5f, 0.2f}, 8);
    engine->Frame(1.0 / 60);
    bottle.transform().SetPosition({0, 0, -5}); // Straight through in one step.
    engine->Frame(1.0 / 60);
    EXPECT_EQ(counter.entries, 1);
    bottle.transform().SetPosition({0, 0, -6});
    engine->Frame(1.0 / 60);
    EXPECT_EQ(counter.entries, 1);
}

TEST_F(PhysicsTest, EveryBottleEntersExactlyOnceUnderRandomFrameTimes) {
    GameObject& volume = Box("volume", {0, 0, 0}, {4, 4, 0.5f}, 0, true);
    auto& counter = volume.AddComponent<Counter>();
    counter.deactivateOnEntry = true;
    GameObject& row = engine->activeScene()->CreateObject("row");
    for (int i = 0; i < 50; ++i) {
        GameObject& b = Box("bottle", {0, 0, 2 + 0.6f * static_cast<float>(i)}, {0.2f, 0.5f, 0.3f}, 8);
        b.transform().SetParent(&row.transform());
    }
    Random::InitState(3);
    while (row.transform().position().z > -40.0f) {
        const float dt = Random::Range(1.0f / 240.0f, 1.0f / 3.0f);
        engine->Frame(dt);
        row.transform().Translate({0, 0, -1.5f * dt * 10.0f});
    }
    engine->Frame(1.0 / 60);
    EXPECT_EQ(counter.entries, 50);
}

// Bounds are kept between steps; each change that moves the box in the world must show in them.
TEST_F(PhysicsTest, KeptBoundsFollowTheBoxItsTransformAndItsAncestors) {
    GameObject& holder = engine->activeScene()->CreateObject("holder");
    GameObject& other = engine->activeScene()->CreateObject("other");
    other.transform().SetPosition({0, 10, 0});
    GameObject& go = Box("box", {1, 0, 0}, {2, 2, 2});
    go.transform().SetParent(&holder.transform());
    auto& box = *go.GetComponent<BoxCollider>();
    struct Case {
        const char* what;
        std::function<void()> apply;
        glm::vec3 min, max;
    };
    const Case cases[] = {
        {"nothing", [] {}, {0, -1, -1}, {2, 1, 1}},
        {"the size", [&] { box.size = {4, 2, 2}; }, {-1, -1, -1}, {3, 1, 1}},
        {"the centre", [&] { box.center = {0, 1, 0}; }, {-1, 0, -1}, {3, 2, 1}},
        {"its own place", [&] { go.transform().SetLocalPosition({0, 0, 0}); }, {-2, 0, -1}, {2, 2, 1}},
        {"the holder moves", [&] { holder.transform().SetPosition({0, 0, 5}); }, {-2, 0, 4}, {2, 2, 6}},
        {"the holder scales", [&] { holder.transform().SetLocalScale({0.5f, 1, 1}); }, {-1, 0, 4}, {1, 2, 6}},
        {"the holder turns", [&] { holder.transform().SetEulerAngles({0, 0, 90}); }, {-2, -1, 4}, {0, 1, 6}},
        {"a new holder", [&] { go.transform().SetParent(&other.transform(), false); }, {-2, 10, -1}, {2, 12, 1}},
    };
    for (const Case& c : cases) {
        c.apply();
        engine->Frame(1.0 / 60);
        glm::vec3 lo, hi;
        box.WorldBounds(lo, hi);
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR(lo[axis], c.min[axis], 1e-4f) << c.what << ", axis " << axis;
            EXPECT_NEAR(hi[axis], c.max[axis], 1e-4f) << c.what << ", axis " << axis;
        }
    }
}

} // namespace
} // namespace bl
