#include "TweenTestSupport.h"

#include <glm/gtc/quaternion.hpp>

namespace bl::test {
namespace {

TEST_F(TweenTest, FloatStepCapturesItsStartWhenItStartsAndEndsExactly) {
    value = 2.0f;
    TweenHandle h = BL_VALUE_TWEEN(4.0f, 1.0).SetEase(Ease::Linear).Start();
    value = 3.0f; // changed before the first update: the step starts from here
    tweens->Advance(0.5);
    EXPECT_FLOAT_EQ(value, 3.5f);
    EXPECT_TRUE(h.IsActive());
    tweens->Advance(0.75);
    EXPECT_EQ(value, 4.0f);
    EXPECT_FALSE(h.IsActive());
    EXPECT_EQ(tweens->ActiveTweenCount(), 0);
}

TEST_F(TweenTest, DefaultEaseIsOutQuad) {
    TweenHandle h = BL_VALUE_TWEEN(1.0f, 1.0).Start();
    tweens->Advance(0.5);
    EXPECT_FLOAT_EQ(value, 0.75f);
    (void)h;
}

TEST_F(TweenTest, TransformStepsMoveOnlyTheirAxis) {
    GameObject& go = Object();
    Transform& t = go.transform();
    t.SetLocalPosition({1, 2, 3});
    Tweens::LocalPositionZ(t, 5.0f, 1.0).SetEase(Ease::Linear).Start();
    Tweens::LocalScaleX(t, 3.0f, 1.0).SetEase(Ease::Linear).Start();
    tweens->Advance(0.5);
    EXPECT_EQ(t.localPosition(), glm::vec3(1, 2, 4));
    EXPECT_EQ(t.localScale(), glm::vec3(2, 1, 1));
    RectTransform& r = UIObject();
    r.SetAnchoredPosition({10, 20});
    Tweens::AnchoredPositionY(r, 40.0f, 1.0).SetEase(Ease::Linear).Start();
    tweens->Advance(0.5);
    EXPECT_EQ(r.anchoredPosition(), glm::vec2(10, 30));
}

} // namespace
} // namespace bl::test
