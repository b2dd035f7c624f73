/*
 * Checks how buttons, toggles, images, texts and sprites behave when code and pointer events
 * change them. A button reports its state by writing a tint to a target graphic, and the image
 * multiplies that tint with its own colour to get what is drawn, so the tests read color(), tint()
 * and displayedColor() separately. Fades advance when the fixture's Frame runs with a given number
 * of seconds, while a zero fade duration makes the tint readable straight after the setter. Other
 * tests count callbacks, trace events and log lines, to show that a repeated value stays silent
 * and that refused input leaves the old data in place.
 */
#include "UITestScene.h"
#include "engine/core/Log.h"
#include "engine/ui/Sprite.h"

#include <vector>

namespace bl::test {
namespace {

class Controls : public UITestScene {};

// Compares channel by channel, so a failure names the channel that is off. The default tolerance
// leaves room for float rounding in the tint product.
void ExpectColor(glm::vec4 actual, glm::vec4 expected, float tolerance = 1e-4f) {
    EXPECT_NEAR(actual.r, expected.r, tolerance);
    EXPECT_NEAR(actual.g, expected.g, tolerance);
    EXPECT_NEAR(actual.b, expected.b, tolerance);
    EXPECT_NEAR(actual.a, expected.a, tolerance);
}

TEST_F(Controls, ButtonTintFollowsItsStateOverRealTimeEvenWhilePaused) {
    Canvas& canvas = MakeCanvas("canvas");
    Button& button = MakeButton("button", canvas, 100, 100, 200, 200, nullptr);
    Image& image = *button.gameObject().GetComponent<Image>();
    // The half-transparent image colour shows that the tint multiplies the alpha as well: it stays
    // 0.5 through the fade instead of being replaced by the tint's own alpha.
    image.SetColor({1.0f, 1.0f, 1.0f, 0.5f});
    ColorBlock colors = button.colors();
    colors.fadeDuration = 0.1f;
    button.SetColors(colors);
    ExpectColor(image.displayedColor(), {1, 1, 1, 0.5f});

    // Paused: scaled time stands still, the fade does not. A press lands at its frame's time, so the
    // fade begins there.
    Time::SetTimeScale(0.0f);
    // The 0.05 seconds of this frame do not count towards the fade, so the colour is still
    // untinted after it. The next two frames of 0.05 bring the 0.1 second fade to its middle and
    // then to its end.
    Frame({Down(1, 150, 150)}, 0.05);
    ExpectColor(image.displayedColor(), {1, 1, 1, 0.5f});
    Frame({}, 0.05);
    // Linear midpoint between a white normal tint and the pressed tint. Using the red channel for
    // all three relies on the pressed colour being a grey.
    const float halfway = (1.0f + colors.pressedColor.r) / 2.0f;
    ExpectColor(image.displayedColor(), {halfway, halfway, halfway, 0.5f});
    Frame({}, 0.05);
    ExpectColor(image.displayedColor(), colors.pressedColor * glm::vec4(1, 1, 1, 0.5f));
    // The release starts a new fade at this frame's time, so a second frame is needed to finish
    // it; 0.2 seconds is well past the 0.1 second duration.
    Frame({Up(1, 150, 150)}, 0.2);
    Frame({}, 0.2);
    // A release leaves it selected.
    ExpectColor(image.displayedColor(), colors.selectedColor * glm::vec4(1, 1, 1, 0.5f));

    button.SetInteractable(false);
    EXPECT_EQ(button.currentState(), SelectionState::Disabled);
    Frame({}, 0.2);
    ExpectColor(image.displayedColor(), colors.disabledColor * glm::vec4(1, 1, 1, 0.5f));
    // The time scale is set through a static call, not on a fixture object, so the test puts it
    // back itself.
    Time::SetTimeScale(1.0f);
}

TEST_F(Controls, ColourMultiplierScalesTheTintAndTheResultIsClamped) {
    Canvas& canvas = MakeCanvas("canvas");
    Button& button = MakeButton("button", canvas, 100, 100, 200, 200, nullptr);
    Image& image = *button.gameObject().GetComponent<Image>();
    image.SetColor({0.5f, 0.25f, 1.0f, 0.3764705f});
    ColorBlock colors = button.colors();
    colors.normalColor = {1.0f, 1.0f, 1.0f, 1.0f};
    colors.colorMultiplier = 1.5f;
    // With no fade the new tint applies inside SetColors, which is why no frame runs before the
    // checks.
    colors.fadeDuration = 0.0f;
    button.SetColors(colors);
    // The clamp comes after the whole product: red is 0.5 * 1.5 = 0.75, while blue is 1.0 * 1.5 =
    // 1.5, cut to 1. Clamping the tint to 1 first would leave red at 0.5. Alpha is scaled too,
    // 0.3764705 * 1.5 = 0.5647058.
    ExpectColor(image.displayedColor(), {0.75f, 0.375f, 1.0f, 0.5647058f});
    // The colour itself is what code and tweens set; only the drawn colour carries the tint.
    ExpectColor(image.color(), {0.5f, 0.25f, 1.0f, 0.3764705f});
}

TEST_F(Controls, TintGoesToTheTargetGraphicWhileItLives) {
    Canvas& canvas = MakeCanvas("canvas");
    Button& button = MakeButton("button", canvas, 100, 100, 200, 200, nullptr);
    Image& own = *button.gameObject().GetComponent<Image>();
    GameObject& frame = MakeBox("frame", canvas, 90, 90, 220, 220);
    Image& other = frame.AddComponent<Image>();
    ColorBlock colors = button.colors();
    colors.fadeDuration = 0.0f;
    button.SetColors(colors);
    // From here state changes go to the other image. The button's own image keeps the normal tint
    // it had, as the check on own.tint() shows.
    button.SetTargetGraphic(&other);
    button.SetInteractable(false);
    ExpectColor(other.tint(), colors.disabledColor);
    ExpectColor(own.tint(), colors.normalColor);

    // The frame after Destroy lets the removal take effect before the pointer is read. The button
    // must then report no target instead of an address that has gone.
    Destroy(frame);
    Frame();
    EXPECT_EQ(button.targetGraphic(), nullptr);
    // A state change with no target graphic has to pass without touching one. There is nothing to
    // compare here; getting through the call is the test.
    button.SetInteractable(true);
}

TEST_F(Controls, ToggleReportsEveryChangeOfItsValue) {
    Canvas& canvas = MakeCanvas("canvas");
    GameObject& object = MakeBox("analyticsOptInToggle", canvas, 100, 100, 100, 100);
    object.AddComponent<Image>();
    Toggle& toggle = object.AddComponent<Toggle>();
    Image& checkmark = MakeBox("checkmark", toggle, 10, 10, 80, 80).AddComponent<Image>();
    toggle.SetGraphic(&checkmark);
    std::vector<bool> reported;
    toggle.onValueChanged.Add([&reported](bool on) { reported.push_back(on); });
    // A new toggle is off, and it hides the checkmark through the tint's alpha, leaving the image
    // active and its own colour alone.
    EXPECT_EQ(checkmark.tint().a, 0.0f);

    toggle.SetIsOn(true);
    EXPECT_EQ(reported, std::vector<bool>{true});
    EXPECT_EQ(checkmark.tint().a, 1.0f);
    // The same value again reports nothing.
    toggle.SetIsOn(true);
    EXPECT_EQ(reported.size(), 1u);
    // Hidden or not interactable, code still sets it and the handler still hears of it.
    object.SetActive(false);
    toggle.SetInteractable(false);
    toggle.SetIsOn(false);
    // The extra parentheses are needed because the preprocessor would otherwise split the braced
    // list at its comma and see three macro arguments.
    EXPECT_EQ(reported, (std::vector<bool>{true, false}));
    // Setting up a scene silently.
    toggle.SetIsOnWithoutNotify(true);
    EXPECT_EQ(reported.size(), 2u);
    EXPECT_TRUE(toggle.isOn());
    object.SetActive(true);
    // The silent change was made while the object was inactive. The checkmark must still agree
    // with isOn() once the object is active again.
    EXPECT_EQ(checkmark.tint().a, 1.0f);
}

TEST_F(Controls, InteractableAndTextChangesAreTracedInALiveSceneOnly) {
    std::vector<nlohmann::json> interactable;
    std::vector<nlohmann::json> texts;
    // Keeps two event types apart and drops the rest, so the counts below are not disturbed by
    // other events the scene traces.
    Trace::Sink both = [&](std::string_view type, nlohmann::json fields) {
        if (type == "interactable") {
            interactable.push_back(fields);
        } else if (type == "text") {
            texts.push_back(fields);
        }
    };
    Trace::SetSink(&both);

    // While a scene is being built nothing is traced.
    engine.RegisterScene("built", [](Scene& scene) {
        GameObject& canvas = scene.CreateUIObject("canvas");
        canvas.AddComponent<Canvas>();
        GameObject& wine = scene.CreateUIObject("wineActionButton", &canvas.transform());
        wine.AddComponent<Image>();
        wine.AddComponent<Button>().SetInteractable(false);
        scene.CreateUIObject("levelText", &canvas.transform()).AddComponent<Text>().SetText("LEVEL 1");
    });
    engine.LoadSceneNow("built");
    EXPECT_TRUE(interactable.empty());
    EXPECT_TRUE(texts.empty());

    Button& wine = *scene().Find("wineActionButton")->GetComponent<Button>();
    // The builder left the button non-interactable, so this call changes nothing. Of the four
    // calls the second and fourth change the value, giving two events: true, then false.
    wine.SetInteractable(false);
    wine.SetInteractable(true);
    wine.SetInteractable(true);
    wine.SetInteractable(false);
    // ASSERT stops the test here on a wrong count, because the next lines index into the vector.
    ASSERT_EQ(interactable.size(), 2u);
    EXPECT_EQ(interactable[0], (nlohmann::json{{"object", "wineActionButton"}, {"value", true}}));
    EXPECT_EQ(interactable[1], (nlohmann::json{{"object", "wineActionButton"}, {"value", false}}));

    Text& level = *scene().Find("levelText")->GetComponent<Text>();
    // Same text as the builder set, so nothing is traced; the later change to "3" is the single
    // event expected.
    level.SetText("LEVEL 1");
    level.SetText("3");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], (nlohmann::json{{"object", "levelText"}, {"value", "3"}}));
    Trace::SetSink(nullptr);
}

TEST_F(Controls, SpriteRefusesInconsistentPixels) {
    // Each row breaks one rule and keeps the byte count right where size is not the point. A 2 by
    // 2 sprite needs 2 * 2 * 4 = 16 bytes, so 15 and 17 miss by one. The border rows pass the
    // correct 64 bytes for 4 by 4, and fail because 3 + 2 exceeds the width of 4 or because a side
    // is negative.
    const struct {
        const char* what;
        int width, height;
        size_t bytes;
        SpriteBorder border;
    } bad[] = {
        {"zero width", 0, 4, 0, {}},
        {"negative height", 4, -1, 0, {}},
        {"too few bytes", 2, 2, 15, {}},
        {"too many bytes", 2, 2, 17, {}},
        {"border wider than the sprite", 4, 4, 64, {3, 0, 2, 0}},
        {"negative border", 4, 4, 64, {0, -1, 0, 0}},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        EXPECT_EQ(Sprite::Create("bad", c.width, c.height, std::vector<uint8_t>(c.bytes), c.border), nullptr);
        // Exactly one log line per refusal, naming the sprite.
        EXPECT_EQ(log.Count("Sprite 'bad'"), 1);
    }

    // Bottom row first: pixel (1, 0) is the second pixel of the data.
    std::vector<uint8_t> rgba(2 * 2 * 4, 0);
    // Four bytes per pixel put the second pixel's red at index 4 and its alpha at index 7; 51 /
    // 255 gives the 0.2 checked below.
    rgba[4] = 255;
    rgba[7] = 51;
    auto sprite = Sprite::Create("ok", 2, 2, rgba, {1, 0, 0, 1});
    ASSERT_NE(sprite, nullptr);
    ExpectColor(sprite->PixelAt(1, 0), {1, 0, 0, 0.2f});
    // Reading outside the sprite gives transparent black. Clamping x = 2 to the last column would
    // return the red pixel instead, so this check tells the two apart.
    ExpectColor(sprite->PixelAt(2, 0), {0, 0, 0, 0});
    ExpectColor(sprite->PixelAt(0, -1), {0, 0, 0, 0});

    // The revision tells a pixel change from a refused one: a wrong byte count leaves both pixels
    // and revision as they were, and an accepted replacement raises it.
    const uint64_t revision = sprite->revision();
    {
        LogCapture log;
        EXPECT_FALSE(sprite->SetPixels(std::vector<uint8_t>(3)));
        EXPECT_EQ(log.Count("pixels left unchanged"), 1);
    }
    EXPECT_EQ(sprite->revision(), revision);
    ExpectColor(sprite->PixelAt(1, 0), {1, 0, 0, 0.2f});
    EXPECT_TRUE(sprite->SetPixels(std::vector<uint8_t>(16, 255)));
    EXPECT_GT(sprite->revision(), revision);
    ExpectColor(sprite->PixelAt(1, 0), {1, 1, 1, 1});
}

TEST_F(Controls, ImageKeepsTheSpriteAspectWhenAsked) {
    // With the aspect kept, the smaller of the two size ratios scales the sprite. For 200 by 100
    // in a 100 by 100 box, min(0.5, 1) = 0.5 gives 100 by 50. The pivot is the local origin and
    // also places the fitted rectangle: centred it spans y -25 to 25, with a bottom pivot 0 to 50.
    // The tall sprite becomes 50 by 100 and hangs left of and below its top-right pivot.
    const struct {
        const char* what;
        int spriteWidth, spriteHeight;
        glm::vec2 size, pivot;
        bool preserve;
        glm::vec4 expected; // x0, y0, x1, y1 in the element's local space
    } cases[] = {
        {"stretched", 200, 100, {100, 100}, {0.5f, 0.5f}, false, {-50, -50, 50, 50}},
        {"wide sprite, centred", 200, 100, {100, 100}, {0.5f, 0.5f}, true, {-50, -25, 50, 25}},
        {"wide sprite, bottom pivot", 200, 100, {100, 100}, {0, 0}, true, {0, 0, 100, 50}},
        {"tall sprite, top-right pivot", 100, 200, {200, 100}, {1, 1}, true, {-50, -100, 0, 0}},
    };
    Canvas& canvas = MakeCanvas("canvas");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GameObject& object = scene().CreateUIObject(c.what, &canvas.transform());
        Rt(object).SetSizeDelta(c.size);
        Rt(object).SetPivot(c.pivot);
        Image& image = object.AddComponent<Image>();
        // The buffer must match width * height * 4 or Create returns null. Its content does not
        // matter, since only the shape is tested.
        image.SetSprite(Sprite::Create("s", c.spriteWidth, c.spriteHeight,
                                       std::vector<uint8_t>(static_cast<size_t>(c.spriteWidth) *
                                                            static_cast<size_t>(c.spriteHeight) * 4)));
        image.SetPreserveAspect(c.preserve);
        const Rect r = image.DrawRect();
        EXPECT_NEAR(r.min.x, c.expected.x, 1e-4f);
        EXPECT_NEAR(r.min.y, c.expected.y, 1e-4f);
        EXPECT_NEAR(r.max().x, c.expected.z, 1e-4f);
        EXPECT_NEAR(r.max().y, c.expected.w, 1e-4f);
    }

    // The loop's elements stay in the scene under their case names, so the stretched one can be
    // found again. Its 100 by 100 size becomes the sprite's 200 by 100 pixels.
    Image& native = *scene().Find("stretched")->GetComponent<Image>();
    native.SetNativeSize();
    EXPECT_EQ(Rt(native.gameObject()).sizeDelta(), glm::vec2(200, 100));
}

} // namespace
} // namespace bl::test
