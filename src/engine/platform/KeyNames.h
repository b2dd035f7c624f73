#pragma once
// The names of keys and buttons, as SDL spells them, for stored bindings, scripts and the screen. SDL's
// key tables need no initialised video, so these work headless. Main thread only.

#include "engine/core/Input.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bl::platform {

/// The keyboard key SDL calls `name` ("D", "Space", "Right", "Left Shift"; any case), or nothing when
/// the name names no key.
std::optional<Key> KeyFromName(std::string_view name);
/// SDL's name of a keyboard key ("Right") or a gamepad button ("rightshoulder"); empty when `key` names
/// no key or button, as a damaged store's value may.
std::string KeyName(Key key);
/// True when `key` is a keyboard key or gamepad button that SDL knows.
bool NamesKey(Key key);
/// The key or button in English capitals, from SDL's name: "RIGHT ARROW", "D", "RIGHT SHOULDER"; "-" for
/// none.
std::string KeyLabel(Key key);

/// The English name the catalogues translate a key or button by (context "key"): "PAGE UP", "LEFT CTRL",
/// "START", or a pattern its number or sign fills ("F%s", "KEYPAD %s", "PADDLE %s"); nullptr for a key
/// shown as its own character ("D", "Ö", "-") or, for the few the catalogues leave out, as KeyLabel.
const char* KeyCatalogueName(Key key);
/// The key or button as the controls panel shows it, in the language in use: "BILD AUF", "F5",
/// "ZIFFERNBLOCK 5", "D"; "-" for none.
std::string LocalizedKeyLabel(Key key);
/// Every key and button that has a catalogue name, in a fixed order (for the fit tests).
std::vector<Key> KeysWithCatalogueNames();

} // namespace bl::platform
