#pragma once
// A screen canvas: the root of a tree of UI objects drawn over the 3D scene. One canvas unit is one screen
// pixel. A root canvas's rectangle covers the screen in pixels, (0, 0) to (Screen::width(),
// Screen::height()), origin at the bottom-left corner and y growing upwards, less its safe-area insets (0 by
// default, so that every geometry is exact); with insets it stands back from those screen edges and its own
// origin moves with it. The UI system refits every root canvas to the screen at the start of each frame, so a
// change of screen size shows from the next frame on. Root canvases belong at a scene's root; their world
// space is then the screen's. Put a canvas on a UI object (Scene::CreateUIObject).
//
// Order: canvases draw, and take presses topmost first, by above-all (over every other canvas), then sort
// order (higher on top), then creation (the canvas created later on top). Inside a canvas a parent draws
// before its children and a later sibling over an earlier one. A canvas under another canvas is part of that
// canvas's order unless it overrides sorting, when it is ordered by its own settings as if it were a root.
// A disabled canvas hides everything under it. Main thread only.

#include "engine/scene/Component.h"

#include <cstdint>
#include <vector>

namespace bl {

class RectTransform;

/// Pixels by which a root canvas stands back from each screen edge (notches, rounded corners).
struct SafeAreaInsets {
    float left = 0.0f;
    float bottom = 0.0f;
    float right = 0.0f;
    float top = 0.0f;
    bool operator==(const SafeAreaInsets&) const = default;
};

class Canvas : public Component {
public:
    Canvas();

    int sortOrder() const { return _sortOrder; }
    void SetSortOrder(int order) { _sortOrder = order; }

    /// Draws over every canvas that is not above all, whatever their sort orders (the fade canvas).
    bool aboveAll() const { return _aboveAll; }
    void SetAboveAll(bool above) { _aboveAll = above; }

    /// For a canvas under another canvas: order it by its own settings rather than as part of its parent.
    bool overrideSorting() const { return _overrideSorting; }
    void SetOverrideSorting(bool overrides) { _overrideSorting = overrides; }

    SafeAreaInsets safeArea() const { return _safeArea; }
    /// Negative insets count as 0. The next frame (or FitToScreen) applies them.
    void SetSafeArea(SafeAreaInsets insets);

    /// True when no object above this one carries a canvas.
    bool isRootCanvas() const;
    /// The object's RectTransform, or nullptr on an object without one.
    RectTransform* rectTransform() const;

    /// Sizes a root canvas to the screen less its insets (nothing for a nested canvas). The UI system calls
    /// it every frame; waking calls it once.
    void FitToScreen();

    /// Every enabled canvas of the live scenes, in the order they were enabled.
    static const std::vector<Canvas*>& enabledCanvases() { return s_enabled; }
    /// Creation order, for ties in sort order.
    uint64_t serial() const { return _serial; }

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    int _sortOrder = 0;
    bool _aboveAll = false;
    bool _overrideSorting = false;
    SafeAreaInsets _safeArea;
    uint64_t _serial;

    static inline std::vector<Canvas*> s_enabled;
    static inline uint64_t s_nextSerial = 0;
};

} // namespace bl
