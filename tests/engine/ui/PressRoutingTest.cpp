/*
 * Feeds pointer events through whole engine frames and checks which button or toggle reacts, and
 * when. Each event carries a pointer id, and the UI remembers per id which element that pointer
 * pressed, so a release is matched with its own press. Canvas and sibling order decide which
 * graphic under the point takes the press. A button then acts on the release by default, or on the
 * press itself if told so. The tests read click counters, heldBy() and the button's state after
 * the frames, and remove what they built before the next table row where rows would overlap.
 */
#include "UITestScene.h"

#include <vector>

namespace bl::test {
namespace {

class PressRouting : public UITestScene {};

// The outer list holds frames and the inner one the events of that frame in order, so a row can
// put press and release in one frame or in several.
struct TapCase {
    const char* what;
    std::vector<std::vector<PointerEvent>> frames;
    int expectedClicks;
};

// A click needs a press and a release of the same pointer inside the button, with no exit in
// between. The edges count as inside: pressing at (100, 100) and releasing at (300, 200) clicks.
// Dragging to x = 400 gives up the press for good, so coming back does not restore it.
TEST_F(PressRouting, ButtonClicksOnAReleaseInsideOnly) {
    // The button spans (100, 100)–(300, 200).
    const TapCase cases[] = {
        {"down and up inside", {{Down(1, 150, 150)}, {Up(1, 160, 160)}}, 1},
        {"down and up in one frame", {{Down(1, 150, 150), Up(1, 150, 150)}}, 1},
        {"on the very edge", {{Down(1, 100, 100)}, {Up(1, 300, 200)}}, 1},
        {"released outside", {{Down(1, 150, 150)}, {Up(1, 400, 150)}}, 0},
        {"dragged out and back in",
         {{Down(1, 150, 150)}, {Move(1, 400, 150)}, {Move(1, 150, 150)}, {Up(1, 150, 150)}},
         0},
        {"moved about inside", {{Down(1, 150, 150)}, {Move(1, 290, 110)}, {Up(1, 290, 110)}}, 1},
        {"down outside, released inside", {{Down(1, 50, 50)}, {Up(1, 150, 150)}}, 0},
        {"cancelled by the platform", {{Down(1, 150, 150)}, {Cancel(1)}, {Up(1, 150, 150)}}, 0},
        {"up with no down", {{Up(1, 150, 150)}}, 0},
        {"a second down replaces the first press",
         {{Down(1, 150, 150)}, {Down(1, 50, 50)}, {Up(1, 150, 150)}},
         0},
    };
    Canvas& canvas = MakeCanvas("canvas");
    int clicks = 0;
    MakeButton("button", canvas, 100, 100, 200, 100, &clicks);
    for (const TapCase& c : cases) {
        SCOPED_TRACE(c.what);
        clicks = 0;
        for (const auto& events : c.frames) {
            // Events are pushed after the input frame is opened and before the engine runs, so
            // they arrive together in one frame.
            Input::BeginFrame();
            for (const PointerEvent& e : events) {
                Input::PushPointer(e);
            }
            engine.Frame(1.0 / 60.0);
        }
        // Cancelling pointer 1 keeps a press from carrying over into the next row. The count is
        // read afterwards, so the cancel itself must not click either.
        Frame({Cancel(1)});
        EXPECT_EQ(clicks, c.expectedClicks);
    }
}

TEST_F(PressRouting, ActionButtonActsWhenTheFingerGoesDown) {
    Canvas& canvas = MakeCanvas("canvas");
    int clicks = 0;
    Button& button = MakeButton("wine", canvas, 100, 100, 200, 200, &clicks);
    button.SetActOnPressDown(true);

    Frame({Down(7, 150, 150)});
    EXPECT_EQ(clicks, 1);
    // The button stays held after it has acted, so the rest of this finger's movement still
    // belongs to it.
    EXPECT_EQ(ui->heldBy(7), &button);
    EXPECT_EQ(button.currentState(), SelectionState::Pressed);
    // Holding, moving away and releasing add nothing.
    Frame();
    Frame({Move(7, 900, 900)});
    Frame({Up(7, 900, 900)});
    EXPECT_EQ(clicks, 1);
    // Every new press acts again.
    Frame({Down(7, 150, 150)});
    Frame({Up(7, 150, 150)});
    Frame({Down(7, 150, 150)});
    // One click from the first press and one from each of the two later ones; the release between
    // them adds none.
    EXPECT_EQ(clicks, 3);
}

TEST_F(PressRouting, EveryFingerIsTrackedOnItsOwn) {
    Canvas& canvas = MakeCanvas("canvas");
    int wine = 0;
    int water = 0;
    // This button spans (1556, 64) to (1856, 364) and the other (64, 64) to (364, 364), so the
    // thumbs at (1600, 100) and (100, 100) each hit one.
    Button& wineButton = MakeButton("wine", canvas, 1556, 64, 300, 300, &wine);
    Button& waterButton = MakeButton("water", canvas, 64, 64, 300, 300, &water);
    wineButton.SetActOnPressDown(true);
    waterButton.SetActOnPressDown(true);

    // Two thumbs in the same frame.
    Frame({Down(11, 1600, 100), Down(12, 100, 100)});
    EXPECT_EQ(wine, 1);
    EXPECT_EQ(water, 1);
    EXPECT_EQ(ui->heldBy(11), &wineButton);
    EXPECT_EQ(ui->heldBy(12), &waterButton);

    // One thumb holds the wine button while the other taps water twice.
    Frame({Up(12, 100, 100)});
    Frame({Down(12, 100, 100)});
    // Finger 12 lifts in the same frame in which finger 13 lands on the same button. The new press
    // counts, which brings water to 3: the first frame, finger 12's second press and finger 13.
    Frame({Up(12, 100, 100), Down(13, 120, 120)});
    EXPECT_EQ(wine, 1);
    EXPECT_EQ(water, 3);
    EXPECT_EQ(wineButton.currentState(), SelectionState::Pressed);
    EXPECT_EQ(ui->heldBy(11), &wineButton);

    // Release-style buttons too: each finger's release clicks the button that finger pressed.
    int left = 0;
    int right = 0;
    // These two act on release, as SetActOnPressDown is not called for them. They span x 600 to
    // 700 and 1200 to 1300.
    MakeButton("left", canvas, 600, 400, 100, 100, &left);
    MakeButton("right", canvas, 1200, 400, 100, 100, &right);
    Frame({Down(21, 650, 450)});
    Frame({Down(22, 1250, 450)});
    Frame({Up(22, 1250, 450)});
    EXPECT_EQ(right, 1);
    EXPECT_EQ(left, 0);
    // Finger 21's release over the other button does not click either.
    Frame({Down(23, 650, 450)});
    // Finger 23 pressed left and lets go over right, so neither clicks. Finger 21 has held left
    // since before that press and still gets its click from its own release.
    Frame({Up(23, 1250, 450), Up(21, 650, 450)});
    EXPECT_EQ(left, 1);
    EXPECT_EQ(right, 1);
}

TEST_F(PressRouting, TopmostElementTakesThePress) {
    struct Case {
        const char* what;
        // Puts the covering element in place after the button has been made, so on the low canvas
        // it becomes a later sibling and lies on top.
        std::function<void(UITestScene&, Canvas& low, Canvas& high)> cover;
        // Clicks the covered button should get: 1 if the press passes through to it, 0 if the
        // cover takes it.
        int expectedBelow;
    };
    // A button on the low canvas at (100, 100)–(300, 300), pressed at (200, 200), with something put over it.
    const Case cases[] = {
        {"nothing over it", [](UITestScene&, Canvas&, Canvas&) {}, 1},
        {"a later sibling image over it",
         [](UITestScene& t, Canvas& low, Canvas&) {
             t.MakeBox("panel", low, 0, 0, 400, 400).AddComponent<Image>();
         },
         0},
        {"an image over it that takes no presses",
         [](UITestScene& t, Canvas& low, Canvas&) {
             // The image is drawn over the button but opts out of being hit, so the press goes on
             // to what lies beneath.
             t.MakeBox("glow", low, 0, 0, 400, 400).AddComponent<Image>().SetRaycastTarget(false);
         },
         1},
        {"a text over it",
         [](UITestScene& t, Canvas& low, Canvas&) {
             t.MakeBox("label", low, 0, 0, 400, 400).AddComponent<Text>().SetText("LABEL");
         },
         1},
        {"an image on a canvas of higher sort order",
         [](UITestScene& t, Canvas&, Canvas& high) {
             t.MakeBox("panel", high, 0, 0, 400, 400).AddComponent<Image>();
         },
         0},
        {"an inactive image over it",
         [](UITestScene& t, Canvas& low, Canvas&) {
             GameObject& panel = t.MakeBox("panel", low, 0, 0, 400, 400);
             panel.AddComponent<Image>();
             panel.SetActive(false);
         },
         1},
        {"a disabled image over it",
         [](UITestScene& t, Canvas& low, Canvas&) {
             t.MakeBox("panel", low, 0, 0, 400, 400).AddComponent<Image>().SetEnabled(false);
         },
         1},
        {"an image on a disabled canvas",
         [](UITestScene& t, Canvas&, Canvas& high) {
             t.MakeBox("panel", high, 0, 0, 400, 400).AddComponent<Image>();
             high.SetEnabled(false);
         },
         1},
        {"an image beside it",
         [](UITestScene& t, Canvas& low, Canvas&) {
             // Starts at x = 301, one pixel past the button's right edge at 300, and well clear of
             // the press at x = 200.
             t.MakeBox("panel", low, 301, 0, 400, 400).AddComponent<Image>();
         },
         1},
        {"a non-interactable button over it",
         [](UITestScene& t, Canvas& low, Canvas&) {
             // Spans 150 to 250 both ways, so it covers the press point. Being non-interactable
             // stops its own click but does not let the press fall through.
             t.MakeButton("blocked", low, 150, 150, 100, 100, nullptr).SetInteractable(false);
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The high canvas is made first on purpose for the check: with equal orders the later
        // canvas would win, so its place on top can come only from sort order 5 against 1.
        Canvas& high = MakeCanvas("high", 5);
        Canvas& low = MakeCanvas("low", 1);
        int below = 0;
        MakeButton("button", low, 100, 100, 200, 200, &below);
        c.cover(*this, low, high);
        Frame({Down(1, 200, 200)});
        Frame({Up(1, 200, 200)});
        EXPECT_EQ(below, c.expectedBelow);
        // Both canvases go, and a frame runs, before the next row builds new ones with the same
        // names at the same place.
        Destroy(high.gameObject());
        Destroy(low.gameObject());
        Frame();
    }
}

TEST_F(PressRouting, CanvasOrderDecidesWhoIsOnTop) {
    // Being above all is compared before the sort order, so -10 with the flag beats 100 without
    // it. If both canvases have the flag, the sort order decides between them again.
    struct Case {
        const char* what;
        int firstOrder;
        bool firstAboveAll;
        int secondOrder;
        bool secondAboveAll;
        const char* expected;
    };
    // Two full-screen buttons on two canvases; "first" is created first.
    const Case cases[] = {
        {"higher sort order wins", 3, false, 1, false, "first"},
        {"equal sort order: the later canvas", 2, false, 2, false, "second"},
        {"above all beats any sort order", -10, true, 100, false, "first"},
        {"both above all: sort order again", 0, true, 1, true, "second"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Handlers append to the string instead of setting it, so a click that reached both
        // buttons would show as a longer text and fail.
        std::string pressed;
        Canvas& first = MakeCanvas("first", c.firstOrder);
        first.SetAboveAll(c.firstAboveAll);
        Canvas& second = MakeCanvas("second", c.secondOrder);
        second.SetAboveAll(c.secondAboveAll);
        MakeButton("a", first, 0, 0, 1920, 1080, nullptr).onClick.Add([&] { pressed += "first"; });
        MakeButton("b", second, 0, 0, 1920, 1080, nullptr).onClick.Add([&] { pressed += "second"; });
        Frame({Down(1, 960, 540), Up(1, 960, 540)});
        EXPECT_EQ(pressed, c.expected);
        Destroy(first.gameObject());
        Destroy(second.gameObject());
        Frame();
    }
}

TEST_F(PressRouting, NonInteractableButtonTakesThePressAndDoesNothing) {
    Canvas& canvas = MakeCanvas("canvas");
    int clicks = 0;
    Button& button = MakeButton("wine", canvas, 100, 100, 200, 200, &clicks);
    button.SetActOnPressDown(true);
    button.SetInteractable(false);

    // A press-down button would act in this very frame if it were interactable, so the zero count
    // covers the press as well as the release.
    Frame({Down(1, 150, 150)});
    Frame({Up(1, 150, 150)});
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(button.currentState(), SelectionState::Disabled);

    button.SetInteractable(true);
    // Making it interactable again needs no frame in between; the next press counts at once.
    Frame({Down(1, 150, 150)});
    EXPECT_EQ(clicks, 1);
}

TEST_F(PressRouting, PressOnAChildGraphicGoesToTheButtonAboveIt) {
    Canvas& canvas = MakeCanvas("canvas");
    int clicks = 0;
    Button& button = MakeButton("button", canvas, 100, 100, 200, 200, &clicks);
    // An icon that pokes out of the button still presses it.
    MakeBox("icon", button, 150, 150, 100, 100).AddComponent<Image>();
    // The icon starts 150 in from the button's corner at 100, so it covers 250 to 350. The point
    // (320, 320) lies on the icon but outside the button, which ends at 300. The click therefore
    // comes from the icon's parent and not from the button's own rectangle.
    Frame({Down(1, 320, 320)});
    Frame({Up(1, 320, 320)});
    EXPECT_EQ(clicks, 1);
}

TEST_F(PressRouting, PressMarginWidensTheButtonInScreenPixels) {
    Canvas& canvas = MakeCanvas("canvas");
    int clicks = 0;
    Button& button = MakeButton("wine", canvas, 1000, 500, 300, 300, &clicks);
    button.SetActOnPressDown(true);
    // The margin is in screen pixels and does not shrink with the scale of 0.5 set next. Scaled
    // along, it would reach only 20 pixels and the press at x = 960 would miss.
    button.SetPressMarginPixels(40.0f);
    button.transform().SetLocalScale(glm::vec3(0.5f));
    // Scaled about its bottom-left pivot: drawn at (1000, 500)–(1150, 650), pressable 40 pixels beyond.
    const struct {
        glm::vec2 p;
        int clicks;
    } presses[] = {{{1075, 575}, 1}, {{960, 575}, 1},  {{959, 575}, 0}, {{1190, 690}, 1},
                   {{1191, 575}, 0}, {{1075, 460}, 1}, {{1075, 459}, 0}};
    for (const auto& press : presses) {
        SCOPED_TRACE(testing::Message() << press.p.x << ", " << press.p.y);
        clicks = 0;
        Frame({Down(1, press.p.x, press.p.y)});
        Frame({Up(1, press.p.x, press.p.y)});
        EXPECT_EQ(clicks, press.clicks);
    }
    // A negative margin is stored as 0, so it cannot make the button smaller than it is drawn.
    button.SetPressMarginPixels(-5.0f);
    EXPECT_EQ(button.pressMarginPixels(), 0.0f);
}

TEST_F(PressRouting, ButtonThatGoesAwayWhileHeldNeverClicks) {
    Canvas& canvas = MakeCanvas("canvas");
    int clicks = 0;
    Button& button = MakeButton("button", canvas, 100, 100, 200, 200, &clicks);

    Frame({Down(1, 150, 150)});
    // Going inactive ends the press. Coming back before the release does not revive it, so the
    // button reads Normal and not Pressed.
    button.gameObject().SetActive(false);
    Frame();
    button.gameObject().SetActive(true);
    Frame({Up(1, 150, 150)});
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(button.currentState(), SelectionState::Normal);

    // Destroyed under the finger: the release finds nothing and nothing breaks.
    Frame({Down(2, 150, 150)});
    // The reference is not used after this point, because the next frame removes the object. The
    // release must cope with a pointer whose pressed element has gone.
    Destroy(button.gameObject());
    Frame();
    Frame({Up(2, 150, 150)});
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(ui->heldBy(2), nullptr);
}

TEST_F(PressRouting, HandlerMayHideOrDestroyItsOwnButton) {
    Canvas& canvas = MakeCanvas("canvas");
    Button& hides = MakeButton("hides", canvas, 100, 100, 100, 100, nullptr);
    // The handler runs inside the press handling for its own button, so the routing code must not
    // rely on the button still being active when the call returns.
    hides.onClick.Add([&hides] { hides.gameObject().SetActive(false); });
    Button& destroys = MakeButton("destroys", canvas, 300, 100, 100, 100, nullptr);
    destroys.SetActOnPressDown(true);
    destroys.onClick.Add([&destroys] { Destroy(destroys.gameObject()); });

    // Finger 1 clicks the first button and hides it, then finger 2 presses the second in the same
    // frame. The later event must still be routed after the first handler has changed the scene.
    Frame({Down(1, 150, 150), Up(1, 150, 150), Down(2, 350, 150)});
    EXPECT_FALSE(hides.gameObject().activeSelf());
    // Finger 2 lifts from a button that its own press destroyed. By the end of this frame the
    // object can no longer be found.
    Frame({Up(2, 350, 150)});
    EXPECT_EQ(canvas.gameObject().scene().Find("destroys"), nullptr);
}

TEST_F(PressRouting, ToggleFlipsOnAReleaseInsideAndReportsTheValue) {
    Canvas& canvas = MakeCanvas("canvas");
    GameObject& object = MakeBox("optIn", canvas, 100, 100, 100, 100);
    object.AddComponent<Image>();
    Toggle& toggle = object.AddComponent<Toggle>();
    std::vector<bool> reported;
    toggle.onValueChanged.Add([&reported](bool on) { reported.push_back(on); });

    Frame({Down(1, 150, 150)});
    // The press alone changes nothing; a toggle acts on the release.
    EXPECT_TRUE(reported.empty());
    Frame({Up(1, 150, 150)});
    // A press and release in one frame flips it as well, this time back to off, which gives the
    // second report.
    Frame({Down(1, 150, 150), Up(1, 150, 150)});
    EXPECT_EQ(reported, (std::vector<bool>{true, false}));

    toggle.SetInteractable(false);
    // The value was false before this attempt and must stay so, with no third report.
    Frame({Down(1, 150, 150), Up(1, 150, 150)});
    EXPECT_EQ(reported.size(), 2u);
    EXPECT_FALSE(toggle.isOn());
}

} // namespace
} // namespace bl::test
