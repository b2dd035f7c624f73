#include "SceneTestSupport.h"

#include "engine/scene/RectTransform.h"

#include <glm/gtc/epsilon.hpp>

namespace bl::test {
namespace {

class TransformTest : public EngineTest {
protected:
    Scene& scene() {
        if (engine->activeScene() == nullptr) {
            engine->RegisterScene("S", [](Scene&) {});
            engine->LoadSceneNow("S");
        }
        return *engine->activeScene();
    }
};

void ExpectNear(glm::vec3 a, glm::vec3 b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

TEST_F(TransformTest, EulerRoundTripsAndWrapsInto0To360) {
    struct Case {
        glm::vec3 in, out;
    };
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
    child.transform().SetPosition({1, 2, 7});
    ExpectNear(child.transform().localPosition(), {-2, 0, 0});
    ExpectNear(child.transform().forward(), {1, 0, 0});

    // Re-parenting keeps the world position by default, the local one when asked.
    child.transform().SetParent(nullptr);
    ExpectNear(child.transform().position(), {1, 2, 7});
    child.transform().SetParent(&parent.transform(), false);
    ExpectNear(child.transform().localPosition(), {1, 2, 7});
    EXPECT_EQ(parent.transform().GetChild(0), &child.transform());
    EXPECT_EQ(parent.transform().GetChild(1), nullptr);
    EXPECT_EQ(parent.transform().Find("child"), &child.transform());
}

TEST_F(TransformTest, TranslateMovesAlongTheTransformsOwnAxes) {
    GameObject& box = scene().CreateObject("box");
    box.transform().Translate(box.transform().forward() * -1.5f);
    ExpectNear(box.transform().position(), {0, 0, -1.5f});
    box.transform().SetEulerAngles({0, 90, 0});
    box.transform().Translate({0, 0, 1});
    ExpectNear(box.transform().position(), {1, 0, -1.5f});
}

TEST_F(TransformTest, RectLocalPositionFollowsAnchorsAndPivot) {
    GameObject& root = scene().CreateUIObject("canvas");
    auto& rootRect = static_cast<RectTransform&>(root.transform());
    rootRect.SetAnchors({0, 0}, {0, 0});
    rootRect.SetSizeDelta({1920, 1080});
    rootRect.SetPivot({0, 0});
    GameObject& button = scene().CreateUIObject("button", &root.transform());
    auto& rect = static_cast<RectTransform&>(button.transform());
    rect.SetAnchors({1, 0}, {1, 0});
    rect.SetPivot({1, 0});
    rect.SetSizeDelta({200, 100});
    rect.SetAnchoredPosition({-50, 40});
    ExpectNear(rect.localPosition(), {1870, 40, 0});
    glm::vec3 corners[4];
    rect.GetWorldCorners(corners);
    ExpectNear(corners[0], {1670, 40, 0});
    ExpectNear(corners[2], {1870, 140, 0});
    rect.SetLocalPosition({960, 540, 0});
    EXPECT_NEAR(rect.anchoredPosition().x, -960.0f, 1e-3f);
    // A stretched element spans its parent plus its size delta.
    rect.SetAnchors({0, 0}, {1, 1});
    rect.SetSizeDelta({-20, -20});
    EXPECT_NEAR(rect.rect().size.x, 1900.0f, 1e-3f);
    EXPECT_NEAR(rect.rect().size.y, 1060.0f, 1e-3f);
}

} // namespace
} // namespace bl::test
