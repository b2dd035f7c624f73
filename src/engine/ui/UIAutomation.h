#pragma once
// Acting on named controls as a player would, for `sim --input` ("wine", "water", "toggle OBJECT on|off")
// and tests. The object is looked up by name in the active scene, then under the root that survives scene
// loads, preferring an active object when several share the name. Main thread only.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace bl {

class GameObject;
class RectTransform;

/// What a press made by PressButtonAsPlayer did.
struct PlayerPress {
    /// The press landed on the named button: nothing covered the point pressed. A button that is not
    /// interactable is reached too, and does nothing.
    bool reached = false;
    /// The button clicked.
    bool acted = false;
    /// Why the press did not reach the button; empty when it did.
    std::string message;
};

/// The object named `name`, as described above, or nullptr.
GameObject* FindUIObject(std::string_view name);

/// Sets the named toggle to `on` the way a player's tap would: only a shown (active, enabled) and
/// interactable toggle can be flipped, and its change handler runs as for a tap. A toggle that is already
/// `on` is left alone. Returns an empty string when the toggle is now `on`, else a message saying why not
/// (no such object, no toggle on it, hidden, not interactable). Whether another element covers the toggle is
/// not checked; use a tap at its screen position for that.
std::string FlipToggleAsPlayer(std::string_view name, bool on);

/// Presses the named button the way a player's finger does: a finger goes down on the centre of the
/// button's rectangle on the screen and comes up there at once, both through the installed UI system's
/// routing, so whatever lies on top at that point takes the press instead. The finger has an id of its own
/// and disturbs no other pointer.
PlayerPress PressButtonAsPlayer(std::string_view name);

/// An element's place as `sim` sample records show it: {"corner": [x, y] (its minimum anchor), "pos": [x, y]
/// (its anchored position), "rect": [x0, y0, x1, y1] (its rectangle on the screen)}.
nlohmann::json RectSample(const RectTransform& rt);

} // namespace bl
