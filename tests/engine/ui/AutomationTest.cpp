/*
 * Drives the interface as a player or a scripted run would and checks what the controls report.
 * Scripted taps are queued first and then fed into the input frame by frame, while the press and
 * flip helpers are called directly, look an object up by name and tell whether, or why not, it
 * could be used. The table tests build a fresh canvas for each case and destroy it afterwards,
 * because the cases reuse the same object names.
 */
#include "UITestScene.h"
#include "engine/ui/TapScript.h"
#include "engine/ui/UIAutomation.h"

#include <functional>
#include <string>

namespace bl::test {
namespace {

class Automation : public UITestScene {};

TEST_F(Automation, TapGoesDownInOneFrameAndUpInTheNext) {
    Canvas& canvas = MakeCanvas("canvas");
    int clicks = 0;
    int downs = 0;
    MakeButton("next", canvas, 100, 100, 100, 100, &clicks);
    MakeButton("wine", canvas, 300, 100, 100, 100, &downs).SetActOnPressDown(true);
    TapScript taps;
    // The events go in after BeginFrame and before the engine's frame, so the buttons see them in
    // that same frame.
    auto frame = [&] {
        Input::BeginFrame();
        taps.PushEvents();
        engine.Frame(1.0 / 60.0);
    };

    // Both taps are queued before the first frame and go down together in it: the press-down
    // button has then acted once, while the other still waits for its release.
    taps.Tap({150, 150});
    taps.Tap({350, 150});
    EXPECT_FALSE(taps.idle());
    frame();
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(downs, 1);
    EXPECT_NE(ui->heldBy(TapScript::kFirstPointerId), nullptr);
    frame();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(downs, 1);
    EXPECT_TRUE(taps.idle());
    frame();
    EXPECT_EQ(clicks, 1);
}

TEST_F(Automation, PressButtonReachesItOnlyWhereAPlayerCould) {
    struct Case {
        const char* what;
        const char* name;
        std::function<void(UITestScene&, Button&, Canvas&)> arrange;
        bool reached;
        bool acted;
        // A part of the expected text. The empty string is found in every message, so those cases
        // do not check the wording.
        const char* message;
    };
    const Case cases[] = {
        {"free to press", "wineActionButton", [](UITestScene&, Button&, Canvas&) {}, true, true, ""},
        {"blocked", "wineActionButton", [](UITestScene&, Button& b, Canvas&) { b.SetInteractable(false); },
         true, false, ""},
        {"hidden", "wineActionButton",
         [](UITestScene&, Button& b, Canvas&) { b.gameObject().SetActive(false); }, false, false,
         "is not shown"},
        {"covered by an overlay", "wineActionButton",
         [](UITestScene& t, Button&, Canvas& canvas) {
             // Made after the button on the same canvas, the full-screen image draws over it and
             // is what a finger would meet.
             t.MakeBox("gamePauseCanvas", canvas, 0, 0, 1920, 1080).AddComponent<Image>();
         },
         false, false, "is covered"},
        {"a release-style button", "wineActionButton",
         [](UITestScene&, Button& b, Canvas&) { b.SetActOnPressDown(false); }, true, true, ""},
        {"no such object", "nobody", [](UITestScene&, Button&, Canvas&) {}, false, false,
         "no object is named"},
        {"not a button", "canvas", [](UITestScene&, Button&, Canvas&) {}, false, false, "has no button"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Canvas& canvas = MakeCanvas("canvas");
        int clicks = 0;
        Button& wine = MakeButton("wineActionButton", canvas, 1556, 64, 300, 300, &clicks);
        wine.SetActOnPressDown(true);
        // Scaled about its bottom-right corner, like the action buttons.
        Rt(wine.gameObject()).SetPivot({1, 0});
        // With its bottom-right corner at (1856, 64) and half scale, the 300-unit button covers x
        // 1706–1856 and y 64–214. The unscaled centre, (1706, 214), is now only a corner, so the
        // press must take pivot and scale into account.
        Rt(wine.gameObject()).SetAnchoredPosition({1856, 64});
        wine.transform().SetLocalScale(glm::vec3(0.5f));
        c.arrange(*this, wine, canvas);

        const PlayerPress press = PressButtonAsPlayer(c.name);
        EXPECT_EQ(press.reached, c.reached);
        EXPECT_EQ(press.acted, c.acted);
        EXPECT_EQ(clicks, c.acted ? 1 : 0);
        EXPECT_NE(press.message.find(c.message), std::string::npos) << press.message;
        // The press leaves no finger behind.
        Frame();
        EXPECT_EQ(wine.isPressed(), false);
        Destroy(canvas.gameObject());
        Frame();
    }
}

TEST_F(Automation, PressButtonLeavesOtherFingersAlone) {
    Canvas& canvas = MakeCanvas("canvas");
    int wine = 0;
    int water = 0;
    Button& wineButton = MakeButton("wineActionButton", canvas, 1556, 64, 300, 300, &wine);
    wineButton.SetActOnPressDown(true);
    MakeButton("waterActionButton", canvas, 64, 64, 300, 300, &water).SetActOnPressDown(true);

    // Finger 0 stays down on the wine button through both presses of the other one. Those must
    // neither release it nor make its button act again.
    Frame({Down(0, 1600, 100)});
    EXPECT_TRUE(PressButtonAsPlayer("waterActionButton").acted);
    EXPECT_TRUE(PressButtonAsPlayer("waterActionButton").acted);
    EXPECT_EQ(ui->heldBy(0), &wineButton);
    EXPECT_EQ(wine, 1);
    EXPECT_EQ(water, 2);
}

TEST_F(Automation, FlipToggleActsLikeATapAndSaysWhyNot) {
    struct Case {
        const char* what;
        const char* name;
        bool on;
        std::function<void(Toggle&)> arrange;
        const char* message;
        bool endsOn;
        int reports;
    };
    const Case cases[] = {
        {"switch on", "optIn", true, [](Toggle&) {}, "", true, 1},
        {"already off", "optIn", false, [](Toggle&) {}, "", false, 0},
        {"hidden", "optIn", true, [](Toggle& t) { t.gameObject().SetActive(false); }, "is not shown", false,
         0},
        {"not interactable", "optIn", true, [](Toggle& t) { t.SetInteractable(false); },
         "is not interactable", false, 0},
        {"no such object", "nothing", true, [](Toggle&) {}, "no object is named 'nothing'", false, 0},
        {"not a toggle", "canvas", true, [](Toggle&) {}, "'canvas' has no toggle", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Canvas& canvas = MakeCanvas("canvas");
        GameObject& object = MakeBox("optIn", canvas, 100, 100, 50, 50);
        object.AddComponent<Image>();
        Toggle& toggle = object.AddComponent<Toggle>();
        int reports = 0;
        toggle.onValueChanged.Add([&reports](bool) { ++reports; });
        c.arrange(toggle);

        const std::string message = FlipToggleAsPlayer(c.name, c.on);
        // Unlike the press test, an empty expectation here demands an empty message: asking for
        // the state the toggle already has succeeds, without a report.
        if (*c.message == '\0') {
            EXPECT_EQ(message, "");
        } else {
            EXPECT_NE(message.find(c.message), std::string::npos) << message;
        }
        EXPECT_EQ(toggle.isOn(), c.endsOn);
        EXPECT_EQ(reports, c.reports);
        Destroy(canvas.gameObject());
        Frame();
    }
}

TEST_F(Automation, NamedObjectsPreferTheActiveOne) {
    Canvas& canvas = MakeCanvas("canvas");
    GameObject& hidden = MakeBox("closeButton", canvas, 0, 0, 10, 10);
    hidden.SetActive(false);
    GameObject& shown = MakeBox("closeButton", canvas, 0, 0, 10, 10);
    EXPECT_EQ(FindUIObject("closeButton"), &shown);
    shown.SetActive(false);
    // With no active match left, the lookup falls back to an inactive one, here the first made.
    EXPECT_EQ(FindUIObject("closeButton"), &hidden);
}

TEST_F(Automation, RectSampleGivesCornerPositionAndScreenRectangle) {
    Screen::SetSize(1280, 720);
    Frame();
    Canvas& canvas = MakeCanvas("canvas");
    RectTransform& rt = Rt(scene().CreateUIObject("waterActionButton", &canvas.transform()));
    rt.SetAnchors({0, 1}, {0, 1});
    rt.SetPivot({0, 1});
    rt.SetSizeDelta({300, 300});
    rt.SetAnchoredPosition({42.5f, -42.5f});
    rt.SetLocalScale(glm::vec3(0.5f));
    // Anchor and pivot are both the top-left corner, and y grows upwards. The top edge is 720 -
    // 42.5 = 677.5 and half of 300 is 150, so the rectangle runs from (42.5, 527.5) to (192.5,
    // 677.5). The position itself is not scaled.
    const nlohmann::json expected = {
        {"corner", {0.0, 1.0}}, {"pos", {42.5, -42.5}}, {"rect", {42.5, 527.5, 192.5, 677.5}}};
    EXPECT_EQ(RectSample(rt), expected);
}

} // namespace
} // namespace bl::test
