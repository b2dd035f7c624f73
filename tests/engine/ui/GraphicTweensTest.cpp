/*
 * Runs colour and alpha tweens on images and texts, and checks the values they write partway and
 * at the end. A test builds a graphic with the fixture's helpers, starts a tween on it, then moves
 * the fixture's own tween engine forward by exact amounts. Scene frames matter here only for
 * carrying out a Destroy. The tweens write the graphic's own colour, so a button's tint still
 * multiplies on top.
 */
#include "engine/ui/GraphicTweens.h"

#include "UITestScene.h"
#include "engine/tween/Tween.h"

namespace bl::test {
namespace {

// The tween engine on its own clock, so that each test says exactly how much time passes.
class GraphicTweens : public UITestScene {
public:
    // The tweens are started without being handed this engine, yet they run in it and count in its
    // ActiveTweenCount, so it has to exist before a test starts one.
    TweenEngine tweens;
};

void ExpectColor(glm::vec4 actual, glm::vec4 expected) {
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(actual[i], expected[i], 1e-5f) << "channel " << i;
    }
}

TEST_F(GraphicTweens, ColourStepsMoveImagesAndTexts) {
    Canvas& canvas = MakeCanvas("fadeCanvas");
    Image& fade = MakeBox("fadeImage", canvas, 0, 0, 1920, 1080).AddComponent<Image>();
    Text& level = MakeBox("levelText", canvas, 0, 0, 400, 100).AddComponent<Text>();
    level.SetColor({1, 1, 1, 0});

    // An explicit start colour, whatever the image showed before.
    fade.SetColor({1, 0, 0, 1});
    // After 0.25 of 0.5 seconds the alpha is 0.5 with red at 0. Had the tween started from the
    // image's red, that channel would read 0.5 as well.
    Tweens::Color(fade, {0, 0, 0, 1}, 0.5).From(glm::vec4(0, 0, 0, 0)).SetEase(Ease::Linear).Start();
    Tweens::Color(level, {1, 1, 1, 1}, 1.0).SetEase(Ease::Linear).Start();
    tweens.Advance(0.25);
    ExpectColor(fade.color(), {0, 0, 0, 0.5f});
    ExpectColor(level.color(), {1, 1, 1, 0.25f});
    // The total is now 1.0 seconds, twice the first tween's length. It must rest on its end value
    // rather than run past it.
    tweens.Advance(0.75);
    ExpectColor(fade.color(), {0, 0, 0, 1});
    ExpectColor(level.color(), {1, 1, 1, 1});
    EXPECT_EQ(tweens.ActiveTweenCount(), 0);
}

TEST_F(GraphicTweens, AlphaStepLeavesTheHueToOthers) {
    Canvas& canvas = MakeCanvas("canvas");
    Image& image = MakeBox("deleteDataImage", canvas, 0, 0, 10, 10).AddComponent<Image>();
    image.SetColor({1, 1, 1, 1});
    Tweens::Alpha(image, 0.0f, 1.0).SetEase(Ease::Linear).Start();
    tweens.Advance(0.5);
    // Code turns it green mid-fade; the fade goes on with the new hue.
    image.SetColor({0, 1, 0, image.color().a});
    tweens.Advance(0.25);
    ExpectColor(image.color(), {0, 1, 0, 0.25f});
}

TEST_F(GraphicTweens, ColourOfADestroyedGraphicEndsQuietly) {
    Canvas& canvas = MakeCanvas("canvas");
    GameObject& object = MakeBox("shineImage", canvas, 0, 0, 10, 10);
    Image& image = object.AddComponent<Image>();
    bool completed = false;
    Tweens::Color(image, {0, 0, 0, 0}, 1.0).OnComplete([&completed] { completed = true; }).Start();
    tweens.Advance(0.5);
    Destroy(object);
    Frame();
    // Takes the clock to 1.5 seconds, past the tween's end. The tween must be dropped without
    // writing to the destroyed image or calling OnComplete.
    tweens.Advance(1.0);
    EXPECT_FALSE(completed);
    EXPECT_EQ(tweens.ActiveTweenCount(), 0);
}

TEST_F(GraphicTweens, ColourStepKeepsTheButtonTintOnTop) {
    Canvas& canvas = MakeCanvas("canvas");
    Button& button = MakeButton("nextButton", canvas, 0, 0, 100, 100, nullptr);
    ColorBlock colors = button.colors();
    colors.fadeDuration = 0.0f;
    button.SetColors(colors);
    // The tint is at its final value at once, because the fade duration is zero and no scene frame
    // runs in this test.
    button.SetInteractable(false);
    Image& image = *button.gameObject().GetComponent<Image>();
    Tweens::Color(image, {1, 1, 1, 1}, 1.0).From(glm::vec4(1, 1, 1, 0)).Start();
    tweens.Advance(1.0);
    ExpectColor(image.color(), {1, 1, 1, 1});
    // White times the disabled tint is the disabled tint itself, so finishing the tween has not
    // wiped it out.
    ExpectColor(image.displayedColor(), colors.disabledColor);
}

} // namespace
} // namespace bl::test
