/*
 * Fits root canvases to the screen inside their safe area and keeps the shared list of enabled
 * canvases. Enabling and disabling add and remove the canvas there, and the element collection
 * reads that list to find what to draw and hit.
 */
#include "engine/ui/Canvas.h"

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"

#include <algorithm>

namespace bl {

Canvas::Canvas() : _serial(++s_nextSerial) {}

void Canvas::SetSafeArea(SafeAreaInsets insets) {
    _safeArea = {std::max(insets.left, 0.0f), std::max(insets.bottom, 0.0f), std::max(insets.right, 0.0f),
                 std::max(insets.top, 0.0f)};
}

// The walk starts at the parent, so the canvas does not find itself. A disabled canvas above still
// makes this one nested.
bool Canvas::isRootCanvas() const {
    for (const Transform* t = transform().parent(); t != nullptr; t = t->parent()) {
        if (t->gameObject().GetComponent<Canvas>() != nullptr) {
            return false;
        }
    }
    return true;
}

RectTransform* Canvas::rectTransform() const {
    return dynamic_cast<RectTransform*>(&transform());
}

void Canvas::FitToScreen() {
    RectTransform* rt = rectTransform();
    if (rt == nullptr || !isRootCanvas()) {
        return;
    }
    const float width = static_cast<float>(Screen::width()) - _safeArea.left - _safeArea.right;
    const float height = static_cast<float>(Screen::height()) - _safeArea.bottom - _safeArea.top;
    // Anchors and pivot at the bottom-left corner: the local origin is the canvas's bottom-left corner.
    rt->SetAnchors(glm::vec2(0.0f), glm::vec2(0.0f));
    rt->SetPivot(glm::vec2(0.0f));
    // Insets wider than the screen give an empty canvas, not a negative size: 300 pixels less 200
    // on each side is -100, taken as 0.
    rt->SetSizeDelta(glm::vec2(std::max(width, 0.0f), std::max(height, 0.0f)));
    rt->SetAnchoredPosition(glm::vec2(_safeArea.left, _safeArea.bottom));
    rt->SetLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    rt->SetLocalScale(glm::vec3(1.0f));
}

void Canvas::Awake() {
    if (rectTransform() == nullptr) {
        Log::Error("Canvas on '" + gameObject().name() +
                   "' needs a UI object (Scene::CreateUIObject); it draws nothing");
        return;
    }
    FitToScreen();
}

void Canvas::OnEnable() {
    s_enabled.push_back(this);
}

void Canvas::OnDisable() {
    // The list holds bare pointers, so a canvas must leave it before it goes away.
    std::erase(s_enabled, this);
}

} // namespace bl
