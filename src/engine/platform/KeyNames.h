#pragma once
// The names of keys and buttons, as SDL spells them, for stored bindings, scripts and the screen. SDL's
// key tables need no initialised video, so these work headless. Main thread only.

#include "engine/core/Input.h"

#include <optional>
#include <string>
#include <string_view>

namespace bl::platform {

/// The keyboard key SDL calls `name` ("D", "Space", "Right", "Left Shift"; any case), or nothing when
/// the name names no key.
std::optional<Key> KeyFromName(std::string_view name);
/// SDL's name of a keyboard key ("Right") or a gamepad button ("rightshoulder"); empty when `key` names
/// no key or button, as a damaged store's value may.
std::string KeyName(Key key);
/// True when `key` is a keyboard key or gamepad button that SDL knows.
bool NamesKey(Key key);
/// The key or button as the controls panel shows it: "RIGHT ARROW", "D", "RIGHT SHOULDER"; "-" for none.
std::string KeyLabel(Key key);

} // namespace bl::platform
