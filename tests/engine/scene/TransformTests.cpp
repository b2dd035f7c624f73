/*
 * Checks how transforms turn local values into world ones and back, for plain objects and for
 * anchored rectangles. The first tests compare single operations with results worked out by hand.
 * The later ones guard the world matrix, its inverse and the world version that a transform keeps
 * between calls: they read a value so that it is kept, change something in the hierarchy, then
 * compare with a product built afresh from the local matrices. The objects live in an empty scene
 * that the fixture loads on first use.
 */
#include "SceneTestSupport.h"

#include "engine/scene/RectTransform.h"

#include <functional>
#include <glm/gtc/epsilon.hpp>
#include <string>
#include <vector>

namespace bl::test {
namespace {

class TransformTest : public EngineTest {
protected:
    // The first call registers and loads an empty scene, and later calls return that same one, so
    // objects made through separate calls share a hierarchy. A test that only needs the static
    // conversions never loads it.
    Scene& scene() {
        if (engine->activeScene() == nullptr) {
            engine->RegisterScene("S", [](Scene&) {});
            engine->LoadSceneNow("S");
        }
        return *engine->activeScene();
    }
};

// The tolerance is absolute and applies to each component on its own.
void ExpectNear(glm::vec3 a, glm::vec3 b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

TEST_F(TransformTest, EulerRoundTripsAndWrapsInto0To360) {
    struct Case {
        glm::vec3 in, out;
    };
    // Angles outside the range come back shifted by whole turns: -90 + 360 = 270, 400 - 360 = 40,
    // and -360 becomes 0. The comparison does not wrap, so an answer just under 360 would fail
    // where 0 is expected.
    const Case cases[] = {
        {{0, 0, 270}, {0, 0, 270}},  {{0, 0, -90}, {0, 0, 270}},  {{10, 20, 30}, {10, 20, 30}},
        {{-30, 400, 0}, {330, 40, 0}}, {{0, 0, -360}, {0, 0, 0}}, {{45, 90, 0}, {45, 90, 0}},
    };
    for (const Case& c : cases) {
        ExpectNear(Transform::QuatToEuler(Transform::EulerToQuat(c.in)), c.out, 2e-3f);
    }
}

TEST_F(TransformTest, WorldAndLocalAgreeUnderARotatedScaledParent) {
    GameObject& parent = scene().CreateObject("parent");
    parent.transform().SetPosition({1, 2, 3});
    parent.transform().SetEulerAngles({0, 90, 0});
    parent.transform().SetLocalScale({2, 2, 2});
    GameObject& child = scene().CreateObject("child", &parent.transform());
    child.transform().SetLocalPosition({0, 0, 1});
    // A quarter turn about y takes +z to +x; the parent's scale doubles the offset.
    ExpectNear(child.transform().position(), {3, 2, 3});
    // The world offset from the parent is now (0, 0, 4). The parent's quarter turn takes -x to +z,
    // so undoing the turn gives (-4, 0, 0), and dividing by the scale of 2 gives (-2, 0, 0).
    child.transform().SetPosition({1, 2, 7});
    ExpectNear(child.transform().localPosition(), {-2, 0, 0});
    ExpectNear(child.transform().forward(), {1, 0, 0});

    // Re-parenting keeps the world position by default, the local one when asked.
    child.transform().SetParent(nullptr);
    ExpectNear(child.transform().position(), {1, 2, 7});
    child.transform().SetParent(&parent.transform(), false);
    // At the root the local position equalled the world one, (1, 2, 7), and that is the value
    // carried over unchanged. The child therefore moves in the world.
    ExpectNear(child.transform().localPosition(), {1, 2, 7});
    EXPECT_EQ(parent.transform().GetChild(0), &child.transform());
    // An index past the last child gives null.
    EXPECT_EQ(parent.transform().GetChild(1), nullptr);
    EXPECT_EQ(parent.transform().Find("child"), &child.transform());
}

TEST_F(TransformTest, TranslateMovesAlongTheTransformsOwnAxes) {
    GameObject& box = scene().CreateObject("box");
    box.transform().Translate(box.transform().forward() * -1.5f);
    ExpectNear(box.transform().position(), {0, 0, -1.5f});
    box.transform().SetEulerAngles({0, 90, 0});
    // The step is taken along the box's own z axis, which the quarter turn has pointed at world
    // +x. So x goes from 0 to 1 while z stays at -1.5.
    box.transform().Translate({0, 0, 1});
    ExpectNear(box.transform().position(), {1, 0, -1.5f});
}

TEST_F(TransformTest, RectLocalPositionFollowsAnchorsAndPivot) {
    GameObject& root = scene().CreateUIObject("canvas");
    auto& rootRect = static_cast<RectTransform&>(root.transform());
    rootRect.SetAnchors({0, 0}, {0, 0});
    rootRect.SetSizeDelta({1920, 1080});
    // With its pivot at the lower left corner, the canvas has its origin there, so the local
    // positions of its children below count from that corner.
    rootRect.SetPivot({0, 0});
    GameObject& button = scene().CreateUIObject("button", &root.transform());
    auto& rect = static_cast<RectTransform&>(button.transform());
    rect.SetAnchors({1, 0}, {1, 0});
    rect.SetPivot({1, 0});
    rect.SetSizeDelta({200, 100});
    rect.SetAnchoredPosition({-50, 40});
    // The anchor sits at the parent's right edge, x = 1920, and the anchored position is added to
    // it: 1920 - 50 = 1870 and 0 + 40 = 40.
    ExpectNear(rect.localPosition(), {1870, 40, 0});
    glm::vec3 corners[4];
    rect.GetWorldCorners(corners);
    // The pivot is the button's lower right corner, so its width extends to the left: 1870 - 200 =
    // 1670. Corner 0 is the lower left one and corner 2 the upper right one, at y = 40 + 100 =
    // 140.
    ExpectNear(corners[0], {1670, 40, 0});
    ExpectNear(corners[2], {1870, 140, 0});
    rect.SetLocalPosition({960, 540, 0});
    // Setting the local position works back to the anchored one: 960 - 1920 = -960.
    EXPECT_NEAR(rect.anchoredPosition().x, -960.0f, 1e-3f);
    // A stretched element spans its parent plus its size delta.
    rect.SetAnchors({0, 0}, {1, 1});
    rect.SetSizeDelta({-20, -20});
    EXPECT_NEAR(rect.rect().size.x, 1900.0f, 1e-3f);
    EXPECT_NEAR(rect.rect().size.y, 1060.0f, 1e-3f);
}

// The world matrix computed from scratch: the product of the local matrices up the chain.
glm::mat4 ChainProduct(const Transform& t) {
    glm::mat4 m = t.localMatrix();
    for (const Transform* p = t.parent(); p != nullptr; p = p->parent()) {
        // Each parent is multiplied on from the left, so a point goes through the child's matrix
        // first and the root's last. Only local matrices are read, so a stale kept world matrix
        // cannot slip into the expected value.
        m = p->localMatrix() * m;
    }
    return m;
}

void ExpectSameMatrix(const glm::mat4& a, const glm::mat4& b, const std::string& after) {
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            // glm stores matrices by column, so the first index is the column and the second the
            // row.
            EXPECT_NEAR(a[c][r], b[c][r], 1e-4f) << "after " << after << " at [" << c << "][" << r << "]";
        }
    }
}

// The world matrix is kept between calls; every change anywhere up the chain, of any kind, must show.
TEST_F(TransformTest, KeptWorldMatrixFollowsEveryChangeUpTheChain) {
    GameObject& grand = scene().CreateObject("grand");
    GameObject& parent = scene().CreateObject("parent", &grand.transform());
    GameObject& child = scene().CreateObject("child", &parent.transform());
    GameObject& other = scene().CreateObject("other");
    other.transform().SetPosition({0, -4, 2});
    other.transform().SetEulerAngles({0, 0, 45});
    GameObject& canvas = scene().CreateUIObject("canvas");
    GameObject& panel = scene().CreateUIObject("panel", &canvas.transform());
    GameObject& label = scene().CreateUIObject("label", &panel.transform());
    auto& canvasRect = static_cast<RectTransform&>(canvas.transform());
    auto& panelRect = static_cast<RectTransform&>(panel.transform());
    auto& labelRect = static_cast<RectTransform&>(label.transform());
    // The panel takes its size from the canvas and the label is anchored to the panel's upper
    // right corner. A change to the canvas size must therefore reach the label although none of
    // the label's own values were touched.
    panelRect.SetAnchors({0, 0}, {1, 1});
    labelRect.SetAnchors({1, 1}, {1, 1});
    child.transform().SetLocalPosition({0, 0, 1});

    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    // The changes add up: each starts from the state the earlier ones left, so their order
    // matters. The child has to be under the other object before that object moves, for example,
    // and back under its old parent before it goes to the root.
    const std::vector<Change> changes = {
        {"the grandparent moves", [&] { grand.transform().SetPosition({5, 0, 0}); }},
        {"the grandparent turns", [&] { grand.transform().SetEulerAngles({0, 90, 0}); }},
        {"the parent scales", [&] { parent.transform().SetLocalScale({2, 1, 3}); }},
        {"the parent turns by a quaternion", [&] { parent.transform().SetLocalRotation(glm::quat(0.9f, 0.1f, 0.3f, 0)); }},
        {"the child translates", [&] { child.transform().Translate({0, 1, 0}); }},
        {"the child turns in the world", [&] { child.transform().SetEulerAngles({30, 0, 0}); }},
        {"the child is re-parented keeping its world place", [&] { child.transform().SetParent(&other.transform()); }},
        {"the new parent moves", [&] { other.transform().SetPosition({1, 1, 1}); }},
        {"the old parent moves (no effect)", [&] { parent.transform().SetPosition({9, 9, 9}); }},
        {"the child goes back keeping its local values", [&] { child.transform().SetParent(&parent.transform(), false); }},
        {"the child goes to the root", [&] { child.transform().SetParent(nullptr); }},
        {"the canvas grows", [&] { canvasRect.SetSizeDelta({800, 600}); }},
        {"the canvas pivot moves", [&] { canvasRect.SetPivot({0, 0}); }},
        {"the stretched panel's size delta changes", [&] { panelRect.SetSizeDelta({-40, -20}); }},
        {"the label's anchors change", [&] { labelRect.SetAnchors({0, 0}, {0, 0}); }},
        {"the label's local position is set", [&] { labelRect.SetLocalPosition({10, 20, 3}); }},
    };
    // Read every matrix once so that each is kept, then change one thing and compare all of them.
    const std::vector<Transform*> all = {&grand.transform(), &parent.transform(), &child.transform(),
                                         &other.transform(), &canvasRect,         &panelRect,
                                         &labelRect};
    for (const Change& change : changes) {
        for (Transform* t : all) {
            (void)t->localToWorldMatrix();
        }
        change.apply();
        // All transforms are compared, not just the changed one, so a missed update further down
        // the chain shows, and so does a wrong one in an unrelated branch.
        for (Transform* t : all) {
            ExpectSameMatrix(t->localToWorldMatrix(), ChainProduct(*t), std::string(change.what) + " (" +
                                                                           t->gameObject().name() + ")");
        }
    }
}

// The inverse is kept with the world matrix and must follow it through every kind of change.
TEST_F(TransformTest, KeptInverseFollowsTheWorldMatrix) {
    GameObject& parent = scene().CreateObject("parent");
    GameObject& child = scene().CreateObject("child", &parent.transform());
    GameObject& other = scene().CreateObject("other");
    other.transform().SetPosition({3, 0, -2});
    child.transform().SetLocalPosition({1, 2, 3});
    // The first entry changes nothing and so checks that a second read returns the same inverse.
    // The scales are all non-zero, because a matrix with a zero scale has no inverse to compare
    // with.
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"nothing", [] {}},
        {"the child moves", [&] { child.transform().SetLocalPosition({-1, 0, 4}); }},
        {"the child scales", [&] { child.transform().SetLocalScale({2, 0.5f, 1}); }},
        {"the parent turns", [&] { parent.transform().SetEulerAngles({0, 30, 60}); }},
        {"the parent moves", [&] { parent.transform().Translate({0, 5, 0}); }},
        {"the child changes parent", [&] { child.transform().SetParent(&other.transform(), false); }},
        {"the new parent scales", [&] { other.transform().SetLocalScale({1, 3, 1}); }},
    };
    for (const auto& [what, apply] : changes) {
        (void)child.transform().worldToLocalMatrix();
        apply();
        ExpectSameMatrix(child.transform().worldToLocalMatrix(), glm::inverse(ChainProduct(child.transform())), what);
        // Moving a child to a world place goes through its parent's inverse.
        child.transform().SetPosition({7, -3, 2});
        // The world place is the same in every round while the parent's turn, position and scale
        // differ, so a stale parent inverse would put the child somewhere else. The local position
        // this leaves behind is where the next round starts.
        ExpectNear(child.transform().position(), {7, -3, 2});
    }
}

TEST_F(TransformTest, SettingTheSameValuesAgainKeepsTheWorldVersion) {
    GameObject& canvas = scene().CreateUIObject("canvas");
    auto& rect = static_cast<RectTransform&>(canvas.transform());
    GameObject& child = scene().CreateObject("child", &canvas.transform());
    rect.SetSizeDelta({640, 480});
    rect.SetAnchoredPosition({4, 5});
    child.transform().SetLocalEulerAngles({0, 30, 0});
    // Read on the child, so that changes to the canvas above it count as well.
    const uint64_t before = child.transform().worldVersion();
    // As a canvas refitting to an unchanged screen does every frame.
    rect.SetSizeDelta({640, 480});
    rect.SetAnchoredPosition({4, 5});
    rect.SetLocalScale(glm::vec3(1.0f));
    child.transform().SetLocalEulerAngles({0, 30, 0});
    EXPECT_EQ(child.transform().worldVersion(), before);
    rect.SetSizeDelta({640, 481});
    // One unit of canvas height is enough to raise the child's version, which shows that the
    // equality above does not come from a version that never moves.
    EXPECT_GT(child.transform().worldVersion(), before);
}

} // namespace
} // namespace bl::test
