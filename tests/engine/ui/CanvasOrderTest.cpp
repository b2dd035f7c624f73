/*
 * Checks the back-to-front list of elements collected from the canvases in a scene, and the data
 * an element carries. The ordering tests build a small tree of named boxes, reduce the collected
 * elements to their names and compare the order before and after something is hidden, disabled or
 * set to override sorting.
 */
#include "UITestScene.h"
#include "engine/ui/CanvasElements.h"

#include <string>
#include <vector>

namespace bl::test {
namespace {

class CanvasOrder : public UITestScene {
public:
    std::vector<std::string> DrawOrder() {
        std::vector<CanvasElement> elements;
        CollectCanvasElements(elements);
        std::vector<std::string> names;
        for (const CanvasElement& e : elements) {
            names.push_back(e.rectTransform->gameObject().name());
        }
        return names;
    }
    Image& Box(const std::string& name, Component& parent) {
        return MakeBox(name, parent, 0, 0, 10, 10).AddComponent<Image>();
    }
};

using Names = std::vector<std::string>;

TEST_F(CanvasOrder, ElementsDrawBackToFrontByCanvasThenHierarchy) {
    Canvas& menu = MakeCanvas("menuCanvas", 0);
    Canvas& fade = MakeCanvas("fadeCanvas", -5);
    fade.SetAboveAll(true);
    Canvas& book = MakeCanvas("bookCanvas", 50);
    Image& panel = Box("panel", menu);
    Box("icon", panel);
    Box("later", menu);
    Box("fadeImage", fade);
    Box("page", book);
    // The fade canvas covers the logbook, whose sort order is far higher.
    EXPECT_EQ(DrawOrder(), (Names{"panel", "icon", "later", "page", "fadeImage"}));

    // Hidden objects, disabled graphics and disabled canvases draw nothing.
    panel.gameObject().SetActive(false);
    book.SetEnabled(false);
    // The object stays active and only its image is off, unlike the panel above, which takes its
    // child icon with it.
    scene().Find("fadeImage")->GetComponent<Image>()->SetEnabled(false);
    EXPECT_EQ(DrawOrder(), (Names{"later"}));
}

TEST_F(CanvasOrder, NestedCanvasJoinsItsParentUnlessItOverridesSorting) {
    Canvas& root = MakeCanvas("root", 0);
    Canvas& other = MakeCanvas("other", 1);
    Box("a", root);
    GameObject& nestedObject = MakeBox("nested", root, 0, 0, 100, 100);
    Canvas& nested = nestedObject.AddComponent<Canvas>();
    // Has no effect at first: without the override, the nested canvas's content keeps its place in
    // the parent, between a and b. With it, order 10 is compared with the other canvases and comes
    // after order 1.
    nested.SetSortOrder(10);
    Box("inNested", nested);
    Box("b", root);
    Box("c", other);
    EXPECT_EQ(DrawOrder(), (Names{"a", "inNested", "b", "c"}));

    nested.SetOverrideSorting(true);
    EXPECT_EQ(DrawOrder(), (Names{"a", "b", "c", "inNested"}));

    // A disabled parent canvas hides an overriding child canvas too.
    root.SetEnabled(false);
    EXPECT_EQ(DrawOrder(), (Names{"c"}));
    root.SetEnabled(true);
    nested.SetEnabled(false);
    EXPECT_EQ(DrawOrder(), (Names{"a", "b", "c"}));
}

TEST_F(CanvasOrder, ElementsCarryTheirScreenMapping) {
    Canvas& root = MakeCanvas("root");
    GameObject& holder = MakeBox("holder", root, 100, 50, 200, 200);
    holder.transform().SetLocalScale(glm::vec3(2.0f));
    MakeBox("inner", holder.transform(), 0, 0, 10, 10).AddComponent<Image>();
    std::vector<CanvasElement> elements;
    CollectCanvasElements(elements);
    // The holder has no image, so it yields no element of its own.
    ASSERT_EQ(elements.size(), 1u);
    // The holder's scale of 2 turns the local corner (10, 10) into (20, 20), and its position
    // (100, 50) moves that to (120, 70).
    const glm::vec4 corner = elements[0].localToScreen * glm::vec4(10, 10, 0, 1);
    EXPECT_NEAR(corner.x, 120.0f, 1e-4f);
    EXPECT_NEAR(corner.y, 70.0f, 1e-4f);
    EXPECT_EQ(elements[0].canvas, &root);
    EXPECT_NE(elements[0].graphic, nullptr);
    EXPECT_EQ(elements[0].selectable, nullptr);
}

} // namespace
} // namespace bl::test
