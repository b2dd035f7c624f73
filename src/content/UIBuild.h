#pragma once
// Small helpers for building canvases in scene builders: an element with its rectangle, an image, a
// text, a button bound to a handler.

#include "engine/scene/Component.h"

#include <glm/glm.hpp>
#include <string>

namespace bl {
class Button;
class GameObject;
class Image;
class Scene;
class Text;
class Transform;
enum class TextAnchor : uint8_t;
} // namespace bl

namespace bl::content {

/// Where an element sits in its parent: anchors (min = max for a fixed-size element), pivot, anchored
/// position and size in canvas pixels.
struct Place {
    glm::vec2 anchorMin{0.5f, 0.5f};
    glm::vec2 anchorMax{0.5f, 0.5f};
    glm::vec2 pivot{0.5f, 0.5f};
    glm::vec2 position{0.0f, 0.0f};
    glm::vec2 size{100.0f, 100.0f};
};

/// Scales its element so that a layout made for a reference screen (1920 × 1080 unless set) fits the
/// screen it is shown on, keeping its proportions: min(width / 1920, height / 1080). Applied when the
/// element wakes and every frame, so a change of screen size shows at once.
class FitReferenceScreen : public Component {
public:
    glm::vec2 referenceSize{1920.0f, 1080.0f};

    void Awake() override { Fit(); }
    void Update() override { Fit(); }

private:
    void Fit();
};

/// A layout group centred on its canvas, sized for the reference screen and fitted to the real one.
GameObject& MakeFittedLayout(Scene& scene, const std::string& name, Transform& canvas);

/// An element centred in its parent at `position`, `size` pixels.
Place Centered(glm::vec2 position, glm::vec2 size);
/// An element stretched over its whole parent.
Place Stretched();
/// An element anchored at `corner` (0 or 1 on each axis) and pivoted there, offset by `position`.
Place Corner(glm::vec2 corner, glm::vec2 position, glm::vec2 size);

/// The frame-rate overlay (KXFrameRateCounter), hidden until `bottleline --fps` or the F key shows it: a
/// strip at the bottom of the screen, sized for the reference screen and scaled with the real one.
void MakeFrameRateOverlay(Scene& scene);
/// A root canvas object with a Canvas of the given sort order.
GameObject& MakeCanvas(Scene& scene, const std::string& name, int sortOrder);
/// A UI object with a RectTransform placed as given.
GameObject& MakeElement(Scene& scene, const std::string& name, Transform& parent, const Place& place);
Image& MakeImage(Scene& scene, const std::string& name, Transform& parent, const Place& place, glm::vec4 color);
/// A text in the language in use, following it: `text` is the English key (Text::SetTranslated).
Text& MakeText(Scene& scene, const std::string& name, Transform& parent, const Place& place, const std::string& text,
               int fontSize, TextAnchor alignment);
/// A button with a coloured face and a label (translated as MakeText's); its clicks call the scene handler
/// `handler` (none when empty).
Button& MakeButton(Scene& scene, const std::string& name, Transform& parent, const Place& place, const std::string& label,
                   const std::string& handler, glm::vec4 color);

} // namespace bl::content
