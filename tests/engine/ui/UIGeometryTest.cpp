/*
 * Checks where UI elements land on screen, and which screen points count as inside them. Each test
 * sets anchors, pivot, position, size, scale or rotation on rect transforms under a canvas, then
 * compares ScreenRect, ScreenCorners or ContainsScreenPoint with numbers worked out by hand.
 * Coordinates run from the bottom-left corner, and unless a test sets another size the expected
 * values are for a 1920 by 1080 screen. The canvas supplies the outermost rectangle, so screen
 * size and safe area reach the elements through it.
 */
#include "engine/ui/UIGeometry.h"

#include "UITestScene.h"

#include <glm/gtc/matrix_transform.hpp>

namespace bl::test {
namespace {

class UIGeometry : public UITestScene {};

// Expected values are the two opposite corners, while Rect stores min and works out max() through
// a call.
void ExpectRect(const Rect& r, glm::vec4 expected, float tolerance = 1e-3f) {
    EXPECT_NEAR(r.min.x, expected.x, tolerance);
    EXPECT_NEAR(r.min.y, expected.y, tolerance);
    EXPECT_NEAR(r.max().x, expected.z, tolerance);
    EXPECT_NEAR(r.max().y, expected.w, tolerance);
}

struct RectCase {
    const char* what;
    glm::vec2 anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta;
    glm::vec4 expected; // x0, y0, x1, y1 in screen pixels
};

// Size is the anchor span times the parent's size plus sizeDelta, and the pivot sits at the anchor
// point plus anchoredPosition. For the bottom-right case that is (1920 - 64, 64) = (1856, 64) as
// the right and bottom edges, so x runs from 1556. For the middle half the width is 1920 * 0.5 =
// 960, starting at 480 + 10 = 490. With the pivot at (0.25, 0.75) the left edge is 960 - 50 = 910.
TEST_F(UIGeometry, ScreenRectFollowsAnchorsPivotAndPosition) {
    const RectCase cases[] = {
        {"centred", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 50}, {910, 515, 1010, 565}},
        {"bottom-right corner, inset", {1, 0}, {1, 0}, {1, 0}, {-64, 64}, {300, 300}, {1556, 64, 1856, 364}},
        {"top-left corner, inset", {0, 1}, {0, 1}, {0, 1}, {64, -64}, {300, 300}, {64, 716, 364, 1016}},
        {"top-right, vertically centred",
         {1, 1},
         {1, 1},
         {1, 1},
         {-64, -390},
         {300, 300},
         {1556, 390, 1856, 690}},
        {"pivot off centre",
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0.25f, 0.75f},
         {0, 0},
         {200, 100},
         {910, 465, 1110, 565}},
        {"stretched both ways, inset",
         {0, 0},
         {1, 1},
         {0.5f, 0.5f},
         {0, 0},
         {-40, -20},
         {20, 10, 1900, 1070}},
        {"stretched along the top", {0, 1}, {1, 1}, {0.5f, 1}, {0, -10}, {0, 100}, {0, 970, 1920, 1070}},
        {"stretched over the middle half",
         {0.25f, 0.5f},
         {0.75f, 0.5f},
         {0, 0},
         {10, 20},
         {0, 40},
         {490, 560, 1450, 600}},
    };
    Canvas& canvas = MakeCanvas("canvas");
    for (const RectCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row gets an element of its own directly under the canvas, so earlier rows do not
        // affect later ones.
        RectTransform& rt = Rt(scene().CreateUIObject(c.what, &canvas.transform()));
        rt.SetAnchors(c.anchorMin, c.anchorMax);
        rt.SetPivot(c.pivot);
        rt.SetAnchoredPosition(c.anchoredPosition);
        rt.SetSizeDelta(c.sizeDelta);
        ExpectRect(ScreenRect(rt), c.expected);
    }
}

TEST_F(UIGeometry, NestedElementsResolveInsideTheirParents) {
    Canvas& canvas = MakeCanvas("canvas");
    RectTransform& parent = Rt(scene().CreateUIObject("parent", &canvas.transform()));
    parent.SetAnchors({1, 0}, {1, 0});
    parent.SetPivot({1, 0});
    parent.SetAnchoredPosition({-100, 50});
    parent.SetSizeDelta({400, 200});
    RectTransform& child = Rt(scene().CreateUIObject("child", &parent));
    child.SetAnchors({0, 0}, {1, 1});
    // Stretched over the parent, a sizeDelta of -20 makes the child 20 smaller in each direction.
    // With its pivot left at the centre that is 10 on each side: 1420 + 10 = 1430 and 1820 - 10 =
    // 1810.
    child.SetSizeDelta({-20, -20});
    RectTransform& grandchild = Rt(scene().CreateUIObject("grandchild", &child));
    grandchild.SetAnchors({1, 1}, {1, 1});
    grandchild.SetPivot({1, 1});
    // Measured from the child's top-right corner, not the parent's: (1810 - 5, 240 - 5) = (1805,
    // 235).
    grandchild.SetAnchoredPosition({-5, -5});
    grandchild.SetSizeDelta({50, 50});

    ExpectRect(ScreenRect(parent), {1420, 50, 1820, 250});
    ExpectRect(ScreenRect(child), {1430, 60, 1810, 240});
    ExpectRect(ScreenRect(grandchild), {1755, 185, 1805, 235});

    // Moving the parent moves everything under it.
    parent.SetAnchoredPosition({-200, 50});
    // The parent moved 100 to the left, and the grandchild two levels down moves by the same
    // amount with no frame in between.
    ExpectRect(ScreenRect(grandchild), {1655, 185, 1705, 235});
}

TEST_F(UIGeometry, ScalingKeepsThePivotCornerInPlace) {
    // Set before the canvas is made, so the canvas takes this size from the start.
    Screen::SetSize(1280, 720);
    Canvas& canvas = MakeCanvas("canvas");
    const float scale = 720.0f / 1080.0f;
    // The anchored position is in the parent's units and is not touched by the button's own scale.
    // The inset of 64 therefore has to be scaled by hand: 64 * 2/3 = 42.67.
    const float border = scale * 64.0f;
    RectTransform& button = Rt(scene().CreateUIObject("button", &canvas.transform()));
    button.SetAnchors({1, 0}, {1, 0});
    button.SetPivot({1, 0});
    button.SetSizeDelta({300, 300});
    button.SetAnchoredPosition({-border, border});
    // Scaling is about the pivot, here the bottom-right corner. That corner stays put and the 300
    // square shrinks to 200 towards it.
    button.SetLocalScale(glm::vec3(scale));
    // A 200-pixel square 42.67 pixels in from the bottom-right corner.
    ExpectRect(ScreenRect(button), {1280 - border - 200, border, 1280 - border, border + 200});
}

TEST_F(UIGeometry, RotatedElementReportsItsCornersAndBoundingBox) {
    Canvas& canvas = MakeCanvas("canvas");
    RectTransform& rt = Rt(scene().CreateUIObject("paper", &canvas.transform()));
    rt.SetSizeDelta({200, 100});
    rt.SetLocalEulerAngles({0, 0, 90});
    glm::vec2 corners[4];
    // The first corner written is the element's own bottom-left. It lies at (-100, -50) from the
    // centre (960, 540); a quarter turn makes that (50, -100), which is (1010, 440) on screen. The
    // bounding box swaps width and height to 100 by 200.
    ScreenCorners(rt, corners);
    // A quarter turn anticlockwise: the bottom-left corner goes to the bottom-right.
    EXPECT_NEAR(corners[0].x, 1010.0f, 1e-3f);
    EXPECT_NEAR(corners[0].y, 440.0f, 1e-3f);
    ExpectRect(ScreenRect(rt), {910, 440, 1010, 640});
}

TEST_F(UIGeometry, SafeAreaInsetsMoveTheCanvasInFromTheEdges) {
    Canvas& canvas = MakeCanvas("canvas");
    // The insets are in the order left, bottom, right, top: the canvas runs from (40, 10) to (1920
    // - 60, 1080 - 20) = (1860, 1060).
    canvas.SetSafeArea({40, 10, 60, 20});
    // Applies the insets at once, as no frame runs in this test.
    canvas.FitToScreen();
    RectTransform& corner = Rt(scene().CreateUIObject("corner", &canvas.transform()));
    corner.SetAnchors({1, 1}, {1, 1});
    corner.SetPivot({1, 1});
    corner.SetSizeDelta({10, 10});
    // The canvas's own rectangle shrinks, so the corner element follows simply by being anchored
    // to it.
    ExpectRect(ScreenRect(*canvas.rectTransform()), {40, 10, 1860, 1060});
    ExpectRect(ScreenRect(corner), {1850, 1050, 1860, 1060});
}

TEST_F(UIGeometry, CanvasFollowsTheScreenSizeFromTheNextFrame) {
    Canvas& canvas = MakeCanvas("canvas");
    RectTransform& corner = Rt(scene().CreateUIObject("corner", &canvas.transform()));
    corner.SetAnchors({1, 1}, {1, 1});
    corner.SetPivot({1, 1});
    corner.SetSizeDelta({10, 10});
    ExpectRect(ScreenRect(*canvas.rectTransform()), {0, 0, 1920, 1080});

    Screen::SetSize(2400, 1080);
    // The canvas takes up the new size during a frame, so the rectangles are read after one has
    // run.
    Frame();
    ExpectRect(ScreenRect(*canvas.rectTransform()), {0, 0, 2400, 1080});
    ExpectRect(ScreenRect(corner), {2390, 1070, 2400, 1080});
}

TEST_F(UIGeometry, TransformsAboveARootCanvasDoNotMoveItOnScreen) {
    GameObject& holder = scene().CreateObject("holder");
    // If the holder's transform counted, the box at 100 would land at 500 + 2 * 100 = 700 across
    // and 300 + 200 = 500 up, at double size. It must stay at (100, 100) and 50 wide.
    holder.transform().SetLocalPosition({500, 300, 10});
    holder.transform().SetLocalScale(glm::vec3(2.0f));
    GameObject& canvasObject = scene().CreateUIObject("canvas", &holder.transform());
    Canvas& canvas = canvasObject.AddComponent<Canvas>();
    GameObject& box = MakeBox("box", canvas, 100, 100, 50, 50);
    ExpectRect(ScreenRect(Rt(box)), {100, 100, 150, 150});
}

TEST_F(UIGeometry, PointInRectAccountsForMarginScaleAndDegenerateElements) {
    Canvas& canvas = MakeCanvas("canvas");
    RectTransform& rt = Rt(MakeBox("box", canvas, 100, 100, 100, 100));
    // Both opposite corners belong to the element, so the edges are inclusive; one pixel further,
    // at 201, is outside.
    EXPECT_TRUE(ContainsScreenPoint(rt, {100, 100}));
    EXPECT_TRUE(ContainsScreenPoint(rt, {200, 200}));
    EXPECT_FALSE(ContainsScreenPoint(rt, {201, 150}));
    EXPECT_TRUE(ContainsScreenPoint(rt, {220, 150}, 20.0f));
    EXPECT_FALSE(ContainsScreenPoint(rt, {221, 150}, 20.0f));

    // Half the size about the bottom-left pivot: the margin stays in screen pixels.
    rt.SetLocalScale(glm::vec3(0.5f));
    EXPECT_FALSE(ContainsScreenPoint(rt, {151, 120}));
    // The halved box ends at x = 150, so a margin of 20 screen pixels reaches 170. A margin that
    // shrank with the scale would stop at 160 and miss this point.
    EXPECT_TRUE(ContainsScreenPoint(rt, {170, 120}, 20.0f));
    EXPECT_FALSE(ContainsScreenPoint(rt, {171, 120}, 20.0f));

    // Scaled to nothing: no division by zero, never hit.
    rt.SetLocalScale(glm::vec3(0.0f));
    EXPECT_FALSE(ContainsScreenPoint(rt, {100, 100}));
    // Even the pivot point itself with a wide margin is refused: an element with zero scale has no
    // area for a margin to widen.
    EXPECT_FALSE(ContainsScreenPoint(rt, {100, 100}, 50.0f));
}

} // namespace
} // namespace bl::test
