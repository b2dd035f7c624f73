/*
 * Flattens the live canvases into one list in drawing order and finds the topmost element under a
 * screen point. CollectCanvasElements picks the canvases that are ordered on their own, sorts them
 * bottom to top and lets Visit append each tree, parents before children. RaycastUI rebuilds that
 * list on each call and reads it backwards, so hits follow the order of drawing.
 */
#include "engine/ui/CanvasElements.h"

#include "engine/scene/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UIGeometry.h"

#include <algorithm>
#include <tuple>

namespace bl {
namespace {

// A canvas that is ordered on its own: a root canvas, or a nested one that overrides sorting.
bool OrdersOnItsOwn(const Canvas& canvas) {
    return canvas.isRootCanvas() || canvas.overrideSorting();
}

// Whether a disabled canvas above hides this one.
bool HiddenByCanvasAbove(const Canvas& canvas) {
    for (const Transform* t = canvas.transform().parent(); t != nullptr; t = t->parent()) {
        const Canvas* above = t->gameObject().GetComponent<Canvas>();
        if (above != nullptr && !above->enabled()) {
            return true;
        }
    }
    return false;
}

// Returning early drops the whole subtree, so an inactive object, or one without a RectTransform,
// also hides its children.
void Visit(const Transform& t, const glm::mat4& parentToScreen, Canvas& group, bool groupRoot,
           std::vector<CanvasElement>& out) {
    const auto* rt = dynamic_cast<const RectTransform*>(&t);
    const GameObject& object = t.gameObject();
    if (rt == nullptr || !object.activeInHierarchy() || object.destroyed()) {
        return;
    }
    if (!groupRoot) {
        const Canvas* nested = object.GetComponent<Canvas>();
        // An overriding canvas is visited as its own group.
        if (nested != nullptr && (!nested->enabled() || nested->overrideSorting())) {
            return;
        }
    }
    // The matrix passed for a group root already includes its own transform; multiplying by
    // localMatrix again would apply it twice.
    const glm::mat4 m = groupRoot ? parentToScreen : parentToScreen * rt->localMatrix();
    Graphic* graphic = object.GetComponent<Graphic>();
    if (graphic != nullptr && !graphic->isActiveAndEnabled()) {
        graphic = nullptr;
    }
    Selectable* selectable = object.GetComponent<Selectable>();
    if (selectable != nullptr && !selectable->isActiveAndEnabled()) {
        selectable = nullptr;
    }
    // An object with neither component adds no element, but its children are still visited with
    // its matrix.
    if (graphic != nullptr || selectable != nullptr) {
        out.push_back({const_cast<RectTransform*>(rt), graphic, selectable, &group, m});
    }
    for (const Transform* child : t.children()) {
        Visit(*child, m, group, false, out);
    }
}

// The nearest active and enabled Selectable wins; a disabled one is passed over and the climb goes
// on.
Selectable* ReceiverAbove(const Transform& t) {
    for (const Transform* p = t.parent(); p != nullptr; p = p->parent()) {
        Selectable* s = p->gameObject().GetComponent<Selectable>();
        if (s != nullptr && s->isActiveAndEnabled()) {
            return s;
        }
    }
    return nullptr;
}

} // namespace

void CollectCanvasElements(std::vector<CanvasElement>& out) {
    out.clear();
    // Kept between calls to reuse its storage, which ties the function to one thread.
    static std::vector<Canvas*> groups;
    groups.clear();
    for (Canvas* canvas : Canvas::enabledCanvases()) {
        if (canvas->isActiveAndEnabled() && canvas->rectTransform() != nullptr && OrdersOnItsOwn(*canvas) &&
            !HiddenByCanvasAbove(*canvas)) {
            groups.push_back(canvas);
        }
    }
    // false sorts before true, so an above-all canvas with sort order 0 comes after, and thus
    // over, an ordinary one with order 5. The serial settles ties.
    std::sort(groups.begin(), groups.end(), [](const Canvas* a, const Canvas* b) {
        return std::make_tuple(a->aboveAll(), a->sortOrder(), a->serial()) <
               std::make_tuple(b->aboveAll(), b->sortOrder(), b->serial());
    });
    for (Canvas* canvas : groups) {
        const RectTransform& rt = *canvas->rectTransform();
        Visit(rt, LocalToScreenMatrix(rt), *canvas, true, out);
    }
}

UIHit RaycastUI(glm::vec2 p) {
    static std::vector<CanvasElement> elements;
    CollectCanvasElements(elements);
    for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
        const CanvasElement& e = *it;
        const bool takesPresses =
            e.selectable != nullptr || (e.graphic != nullptr && e.graphic->raycastTarget());
        if (!takesPresses) {
            continue;
        }
        // Only a Selectable widens its hit area; a plain graphic is tested at its exact rectangle.
        const float margin = e.selectable != nullptr ? e.selectable->pressMarginPixels() : 0.0f;
        if (ScreenPointInRect(e.localToScreen, e.rectTransform->rect(), p, margin)) {
            UIHit hit;
            hit.object = &e.rectTransform->gameObject();
            // A label inside a button is hit itself but passes the press to the button. A graphic
            // with no Selectable above it still stops the search, with a null receiver, and so
            // shields what lies below.
            hit.receiver = e.selectable != nullptr ? e.selectable : ReceiverAbove(*e.rectTransform);
            return hit;
        }
    }
    return UIHit{};
}

} // namespace bl
