/*
 * Checks raycasts, kept bounds and swept trigger entries on box colliders. The fixture builds a
 * new engine with one empty scene for each test; tests place boxes in it and then either query
 * physics directly or run Engine::Frame, which steps physics and reports trigger entries to a
 * counting component. Exact cases are worked out by hand, while scattered boxes are compared with
 * two slow reference functions. The random generator is static, so tests that use it seed it first
 * to stay repeatable.
 */
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "engine/scene/Engine.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <vector>

namespace bl {
namespace {

class Counter : public Component {
public:
    int entries = 0;
    // Switches off the entering object from inside the callback, so the set of active colliders
    // changes while physics is still reporting entries.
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
        // Time is static and carries over from the previous test, so it is reset before an engine
        // starts to use it.
        Time::Reset();
        engine = std::make_unique<Engine>();
        InstallPhysics(*engine);
        engine->RegisterScene("S", [](Scene&) {});
        // The scene must be active on return, since test bodies create objects in it before any
        // frame has run.
        engine->LoadSceneNow("S");
    }
    ~PhysicsTest() override { engine.reset(); }

    // The position is the middle of the box, as the collider's centre is left at its default: size
    // 0.2 at x = 0.5 spans 0.4 to 0.6.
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
    // "near" has its facing side at x = 0.6, so a ray from x = 1 meets it after 0.4. The box at
    // 0.8 is closer, but its layer is not in the mask.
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
    // No frame runs after SetActive, so the ray itself has to notice the change.
    ASSERT_TRUE(Physics::Raycast({1, 0, 0}, {-1, 0, 0}, 2.0f, LayerBit(8), hit));
    EXPECT_EQ(hit.transform->gameObject().name(), "far");
}

TEST_F(PhysicsTest, AColliderThatCrossesATriggerWithinOneFrameStillEntersItOnce) {
    GameObject& volume = Box("volume", {0, 0, 0}, {2, 2, 0.1f}, 0, true);
    auto& counter = volume.AddComponent<Counter>();
    GameObject& bottle = Box("bottle", {0, 0, 5}, {0.2f, 0.5f, 0.2f}, 8);
    // This frame gives the sweep its starting place at z = 5. Neither end of the jump to z = -5
    // overlaps the volume, which is 0.1 thick, so a test of end positions alone would count no
    // entry.
    engine->Frame(1.0 / 60);
    bottle.transform().SetPosition({0, 0, -5}); // Straight through in one step.
    engine->Frame(1.0 / 60);
    EXPECT_EQ(counter.entries, 1);
    // Moves on from the far side without touching the volume again, so the count must stay at one.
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
        // The bottles stand 0.6 apart from z = 2 to z = 31.4. The row covers 15 units a second, so
        // the longest frame, a third of a second, moves it 5 units and takes several bottles
        // through the volume at once.
        GameObject& b = Box("bottle", {0, 0, 2 + 0.6f * static_cast<float>(i)}, {0.2f, 0.5f, 0.3f}, 8);
        b.transform().SetParent(&row.transform());
    }
    Random::InitState(3);
    // By z = -40 the last bottle, which started at 31.4, has reached -8.6, well past the volume.
    while (row.transform().position().z > -40.0f) {
        const float dt = Random::Range(1.0f / 240.0f, 1.0f / 3.0f);
        engine->Frame(dt);
        row.transform().Translate({0, 0, -1.5f * dt * 10.0f});
    }
    // The loop moves the row after its frame, so the last move still needs a step to be swept.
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
    // The cases build on one another, so their order matters. After "the size" the box is 4 wide
    // around x = 1 and spans -1 to 3. The quarter turn about z maps (x, y) to (-y, x): x from -1
    // to 1 and y from 0 to 2 become x from -2 to 0 and y from -1 to 1. The last case keeps the
    // local place, so the box sheds the old holder's scale and turn and lands at y = 10 to 12.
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
        // A step between changes lets physics store bounds, which the next change must then make
        // out of date.
        engine->Frame(1.0 / 60);
        glm::vec3 lo, hi;
        box.WorldBounds(lo, hi);
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR(lo[axis], c.min[axis], 1e-4f) << c.what << ", axis " << axis;
            EXPECT_NEAR(hi[axis], c.max[axis], 1e-4f) << c.what << ", axis " << axis;
        }
    }
}

// Reference forms of what the world computes: the box's eight corners through its matrix, and the ray's
// segment tested in the box's own space through the inverse of that matrix.
void CornerBounds(const BoxCollider& box, glm::vec3& lo, glm::vec3& hi) {
    const glm::mat4 m = box.transform().localToWorldMatrix();
    const glm::vec3 half = box.size * 0.5f;
    lo = glm::vec3(std::numeric_limits<float>::max());
    // lowest(), not min(), which for a float is the smallest positive value and would be wrong for
    // boxes on the negative side.
    hi = glm::vec3(std::numeric_limits<float>::lowest());
    for (int i = 0; i < 8; ++i) {
        // The three bits of i choose the sign on each axis: i = 5 is +x, -y, +z.
        const glm::vec3 corner = box.center + glm::vec3((i & 1) ? half.x : -half.x, (i & 2) ? half.y : -half.y,
                                                        (i & 4) ? half.z : -half.z);
        const glm::vec3 w = glm::vec3(m * glm::vec4(corner, 1.0f));
        lo = glm::min(lo, w);
        hi = glm::max(hi, w);
    }
}

bool LocalSegmentHits(const BoxCollider& box, glm::vec3 from, glm::vec3 to, float& entry) {
    // Needs a matrix that can be inverted, so no axis may be scaled to zero; Scatter keeps scales
    // at 0.2 or more in size.
    const glm::mat4 toLocal = glm::inverse(box.transform().localToWorldMatrix());
    const glm::vec3 o = glm::vec3(toLocal * glm::vec4(from, 1.0f));
    const glm::vec3 d = glm::vec3(toLocal * glm::vec4(to, 1.0f)) - o;
    const glm::vec3 lo = box.center - box.size * 0.5f;
    const glm::vec3 hi = box.center + box.size * 0.5f;
    // The part of the segment inside the box, as fractions of its length. An affine transform
    // keeps such fractions, so entries found in the local spaces of different boxes can be
    // compared with each other.
    float t0 = 0.0f, t1 = 1.0f;
    for (int axis = 0; axis < 3; ++axis) {
        // Parallel to this pair of sides: dividing by d would be meaningless, and the segment is
        // either between them all the way or never.
        if (std::abs(d[axis]) < 1e-12f) {
            if (o[axis] < lo[axis] || o[axis] > hi[axis]) {
                return false;
            }
            continue;
        }
        float a = (lo[axis] - o[axis]) / d[axis];
        float b = (hi[axis] - o[axis]) / d[axis];
        // Going towards negative, the high side is met first. From 3 with d = -4 against -1 to 1,
        // a is 1 and b is 0.5, so they trade places.
        if (a > b) {
            std::swap(a, b);
        }
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
        // Strictly greater, so a segment that just touches an edge still counts as a hit.
        if (t0 > t1) {
            return false;
        }
    }
    // Stays 0 when the segment starts inside the box.
    entry = t0;
    return true;
}

// The braces matter: a braced list is evaluated from left to right, so a seed gives the same
// vectors with any compiler.
glm::vec3 RandomVec(float lo, float hi) { return {Random::Range(lo, hi), Random::Range(lo, hi), Random::Range(lo, hi)}; }

// Turned, scaled (mirrored too) and nested boxes far from and near the origin.
void Scatter(Scene& scene, std::vector<BoxCollider*>& boxes, GameObject& holder, int count) {
    for (int i = 0; i < count; ++i) {
        GameObject& go = scene.CreateObject("box");
        // Every second box hangs under the holder, so moving the holder must change its bounds
        // while the others stay put.
        go.transform().SetParent(i % 2 == 0 ? &holder.transform() : nullptr, false);
        const float reach = i % 3 == 0 ? 1000.0f : 3.0f;
        go.transform().SetLocalPosition(RandomVec(-reach, reach));
        go.transform().SetLocalEulerAngles(RandomVec(0.0f, 360.0f));
        glm::vec3 scale = RandomVec(0.2f, 3.0f);
        if (i % 5 == 0) {
            // A negative scale on one axis mirrors the box, which swaps which local side ends up
            // lowest in the world.
            scale.y = -scale.y;
        }
        go.transform().SetLocalScale(scale);
        go.SetLayer(8);
        auto& box = go.AddComponent<BoxCollider>();
        box.size = RandomVec(0.05f, 2.0f);
        box.center = RandomVec(-0.5f, 0.5f);
        boxes.push_back(&box);
    }
}

TEST_F(PhysicsTest, BoundsAreExactlyTheBoundsOfTheEightTransformedCorners) {
    Random::InitState(11);
    GameObject& holder = engine->activeScene()->CreateObject("holder");
    holder.transform().SetPosition({2, -1, 7});
    holder.transform().SetEulerAngles({10, 20, 30});
    std::vector<BoxCollider*> boxes;
    Scatter(*engine->activeScene(), boxes, holder, 300);
    for (int round = 0; round < 3; ++round) {
        for (BoxCollider* box : boxes) {
            glm::vec3 lo, hi, refLo, refHi;
            box->WorldBounds(lo, hi);
            CornerBounds(*box, refLo, refHi);
            for (int axis = 0; axis < 3; ++axis) {
                // Equal to the last bit, not just near: a faster way of computing the bounds must
                // still round as the corner by corner form does.
                EXPECT_EQ(lo[axis], refLo[axis]) << "round " << round << ", axis " << axis;
                EXPECT_EQ(hi[axis], refHi[axis]) << "round " << round << ", axis " << axis;
            }
        }
        // No frame runs between rounds, so WorldBounds has to notice the holder's change by
        // itself.
        holder.transform().Translate({0.37f, -1.1f, 2.9f});
        holder.transform().SetLocalScale(RandomVec(0.5f, 2.0f));
    }
}

// Boxes that bounds alone rule out are skipped; no box the exact test would meet may be among them.
TEST_F(PhysicsTest, RaysMeetWhatTheExactTestMeetsAmongManyTurnedBoxes) {
    Random::InitState(5);
    GameObject& holder = engine->activeScene()->CreateObject("holder");
    holder.transform().SetEulerAngles({0, 45, 0});
    std::vector<BoxCollider*> boxes;
    Scatter(*engine->activeScene(), boxes, holder, 60);
    int hits = 0;
    for (int i = 0; i < 3000; ++i) {
        // Aim most rays at a box's corner region, so that many graze an edge.
        const BoxCollider& target = *boxes[static_cast<size_t>(i) % boxes.size()];
        glm::vec3 lo, hi;
        CornerBounds(target, lo, hi);
        // Up to a tenth beyond the bounds on each axis, so some rays aim just past the box.
        const glm::vec3 aim = lo + (hi - lo) * RandomVec(-0.1f, 1.1f);
        const glm::vec3 origin = aim + RandomVec(-4.0f, 4.0f);
        const glm::vec3 direction = aim - origin;
        // Below 1 the ray ends short of the point aimed at, which tests the length limit as well.
        const float maxDistance = glm::length(direction) * Random::Range(0.8f, 1.5f);
        const glm::vec3 dir = direction / glm::length(direction);
        float best = std::numeric_limits<float>::max();
        const BoxCollider* expected = nullptr;
        for (const BoxCollider* box : boxes) {
            float s = 0.0f;
            // The reference has no shortcuts: it tries each box and keeps the smallest entry along
            // the same segment that Raycast is given.
            if (LocalSegmentHits(*box, origin, origin + dir * maxDistance, s) && s < best) {
                best = s;
                expected = box;
            }
        }
        RaycastHit hit;
        const bool found = Physics::Raycast(origin, direction, maxDistance, LayerBit(8), hit);
        ASSERT_EQ(found, expected != nullptr) << "ray " << i;
        if (found) {
            EXPECT_EQ(hit.collider, expected) << "ray " << i;
            ++hits;
        }
    }
    // The rays are aimed well enough to test both outcomes.
    EXPECT_GT(hits, 500);
    EXPECT_LT(hits, 2900);
}

// A box scaled to nothing has no inside: a ray far from it must not meet it.
TEST_F(PhysicsTest, ABoxScaledToNothingIsNotMetByRaysElsewhere) {
    GameObject& flat = Box("flat", {0, 0, 0}, {1, 1, 1}, 8);
    // A zero scale leaves a matrix with no inverse. The second ray passes through the very point
    // the box has shrunk to, and even that is no hit.
    flat.transform().SetLocalScale(glm::vec3(0.0f));
    RaycastHit hit;
    EXPECT_FALSE(Physics::Raycast({10, 5, 0}, {-1, 0, 0}, 20.0f, LayerBit(8), hit));
    EXPECT_FALSE(Physics::Raycast({0.5f, 0, 0}, {-1, 0, 0}, 2.0f, LayerBit(8), hit));
    Box("solid", {-3, 0, 0}, {1, 1, 1}, 8);
    // The flattened box lies on the way to the solid one and must neither be hit nor hide it.
    ASSERT_TRUE(Physics::Raycast({0.5f, 0, 0}, {-1, 0, 0}, 5.0f, LayerBit(8), hit));
    EXPECT_EQ(hit.transform->gameObject().name(), "solid");
}

// Moves that pass close beside a volume, or touch it exactly, or cross it from far away in one step: the
// sweep decides, not the test that rules distant boxes out.
TEST_F(PhysicsTest, SweepsThatGrazeOrMissAVolumeByLittleAreDecidedExactly) {
    // With half a width of 0.1, a mover at x = 1.1 has its side at exactly 1.0, the volume's own
    // side, and touching counts. On the diagonals the two overlap in z while the mover is within
    // 0.15 of the middle. The first is at x = 0.9 when it leaves that range, so it enters; the
    // second is still at 1.28, beyond 1.1, and misses.
    struct Case {
        const char* what;
        glm::vec3 from, to;
        int entries;
    };
    // Volume spans x, y in [-1, 1] and z in [-0.05, 0.05]; the mover is 0.2 wide.
    const Case cases[] = {
        {"touches the side on the way through", {1.1f, 0, 5}, {1.1f, 0, -5}, 1},
        {"passes a hair beside it", {1.1002f, 0, 5}, {1.1002f, 0, -5}, 0},
        {"crosses from far away", {0, 0, 1e5f}, {0, 0, -1e5f}, 1},
        {"passes beside it from far away", {0, 5, 1e5f}, {0, 5, -1e5f}, 0},
        {"cuts a corner diagonally", {2.05f, 0, 1}, {0.05f, 0, -1}, 1},
        {"misses the corner diagonally", {2.2f, 0, 1}, {0.2f, 0, -1.5f}, 0},
    };
    GameObject& volume = Box("volume", {0, 0, 0}, {2, 2, 0.1f}, 0, true);
    auto& counter = volume.AddComponent<Counter>();
    for (const Case& c : cases) {
        // The volume and its counter serve all cases, so the count starts again for each.
        counter.entries = 0;
        GameObject& mover = Box("mover", c.from, {0.2f, 0.2f, 0.2f}, 8);
        // Settles the mover at its starting place; the sweep runs from there to the place set
        // next.
        engine->Frame(1.0 / 60);
        mover.transform().SetPosition(c.to);
        engine->Frame(1.0 / 60);
        EXPECT_EQ(counter.entries, c.entries) << c.what;
        // Takes the mover away so that the next case has the volume to itself.
        engine->Destroy(mover);
        engine->Frame(1.0 / 60);
    }
}

} // namespace
} // namespace bl
