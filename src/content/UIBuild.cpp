/*
 * Builds canvas trees for scene builders: a canvas at the root, elements placed under it, then
 * images, texts and buttons on top of those. The image, text and button helpers get their object
 * from MakeElement, which applies a Place to its rectangle, so anchors and pivots are handled in
 * one spot. A button keeps only its handler's name and asks the scene for the function on each
 * click. Layouts drawn for the reference screen carry a FitReferenceScreen, which rescales them to
 * the real screen.
 */
#include "content/UIBuild.h"

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/KXFrameRateCounter.h"

#include <algorithm>

namespace bl::content {

void FitReferenceScreen::Fit() {
    // The tighter axis decides, so nothing is cut off: a 1280 × 960 screen gives min(0.667, 0.889)
    // = 0.667, and the 1080-high layout takes 720 of the 960 pixels.
    const float scale = std::min(static_cast<float>(Screen::width()) / referenceSize.x,
                                 static_cast<float>(Screen::height()) / referenceSize.y);
    // A screen reported with no width or height would collapse the element to nothing; it keeps
    // its last scale instead.
    if (scale > 0.0f) {
        transform().SetLocalScale(glm::vec3(scale, scale, 1.0f));
    }
}

namespace {

// The frame-rate overlay's canvas order (over every screen but the fade) and strip.
constexpr int kFrameRateOrder = 80;
constexpr glm::vec2 kFrameRateStrip{1400.0f, 64.0f};

} // namespace

GameObject& MakeFittedLayout(Scene& scene, const std::string& name, Transform& canvas) {
    // This size must equal FitReferenceScreen's default referenceSize, or the fitted layout no
    // longer matches the screen.
    GameObject& layout = MakeElement(scene, name, canvas, Centered({0.0f, 0.0f}, {1920.0f, 1080.0f}));
    layout.AddComponent<FitReferenceScreen>();
    return layout;
}

Place Centered(glm::vec2 position, glm::vec2 size) { return Place{{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, position, size}; }

// With the anchors on opposite corners, the zero size means no difference from the parent's size.
Place Stretched() { return Place{{0.0f, 0.0f}, {1.0f, 1.0f}, {0.5f, 0.5f}, {0.0f, 0.0f}, {0.0f, 0.0f}}; }

Place Corner(glm::vec2 corner, glm::vec2 position, glm::vec2 size) {
    // The offset runs right and up, so a corner at 1 needs a negative one to move inwards. A 0.5
    // on an axis centres there, as the frame-rate strip does.
    return Place{corner, corner, corner, position, size};
}

GameObject& MakeCanvas(Scene& scene, const std::string& name, int sortOrder) {
    GameObject& go = scene.CreateUIObject(name);
    go.AddComponent<Canvas>().SetSortOrder(sortOrder);
    return go;
}

GameObject& MakeElement(Scene& scene, const std::string& name, Transform& parent, const Place& place) {
    GameObject& go = scene.CreateUIObject(name, &parent);
    // The cast is unchecked and relies on CreateUIObject giving the object a RectTransform.
    auto& rect = static_cast<RectTransform&>(go.transform());
    rect.SetAnchors(place.anchorMin, place.anchorMax);
    rect.SetPivot(place.pivot);
    rect.SetAnchoredPosition(place.position);
    rect.SetSizeDelta(place.size);
    return go;
}

Image& MakeImage(Scene& scene, const std::string& name, Transform& parent, const Place& place, glm::vec4 color) {
    Image& image = MakeElement(scene, name, parent, place).AddComponent<Image>();
    image.SetColor(color);
    return image;
}

Text& MakeText(Scene& scene, const std::string& name, Transform& parent, const Place& place, const std::string& text,
               int fontSize, TextAnchor alignment) {
    Text& t = MakeElement(scene, name, parent, place).AddComponent<Text>();
    t.SetTranslated(text);
    t.SetFontSize(fontSize);
    t.SetAlignment(alignment);
    t.SetFont("display");
    return t;
}

Button& MakeButton(Scene& scene, const std::string& name, Transform& parent, const Place& place, const std::string& label,
                   const std::string& handler, glm::vec4 color) {
    GameObject& go = MakeElement(scene, name, parent, place);
    go.AddComponent<Image>().SetColor(color);
    Button& button = go.AddComponent<Button>();
    if (!label.empty()) {
        Text& text = MakeText(scene, name + "Label", go.transform(), Stretched(), label, 44, TextAnchor::MiddleCenter);
        text.SetColor({1.0f, 1.0f, 1.0f, 1.0f});
    }
    if (handler.empty()) {
        return button;
    }
    // The name is copied but the scene is held by reference, so the scene must outlive the button.
    // Looking the handler up at the click lets it be registered after the button is built.
    button.onClick.Add([&scene, handler] {
        if (const Scene::Handler* h = scene.FindHandler(handler)) {
            (*h)(std::nullopt);
        } else {
            Log::Warning("button: no handler '" + handler + "'");
        }
    });
    return button;
}

void MakeFrameRateOverlay(Scene& scene) {
    GameObject& overlay = MakeCanvas(scene, "frameRateCanvas", kFrameRateOrder);
    const Place strip = Corner({0.5f, 0.0f}, {0.0f, 0.0f}, kFrameRateStrip);
    Image& shade = MakeImage(scene, "frameRateShade", overlay.transform(), strip, {0.0f, 0.0f, 0.0f, 0.6f});
    // Neither the strip nor its text takes presses, so controls beneath stay usable.
    shade.SetRaycastTarget(false);
    // Scaling works about the strip's bottom-centre pivot, which keeps it on the screen's lower
    // edge.
    shade.gameObject().AddComponent<FitReferenceScreen>();
    Text& info = MakeText(scene, "frameRateText", shade.gameObject().transform(),
                          Centered({0.0f, 0.0f}, kFrameRateStrip - glm::vec2{32.0f, 0.0f}), "", 40,
                          TextAnchor::MiddleCenter);
    info.SetColor({1.0f, 1.0f, 1.0f, 1.0f});
    info.SetRaycastTarget(false);
    overlay.AddComponent<game::KXFrameRateCounter>().infoText = &info;
    overlay.SetActive(false);
}

} // namespace bl::content
