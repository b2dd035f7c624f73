/*
 * Turns key values into three kinds of text: SDL's spelling for storage, plain English capitals,
 * and labels in the language in use. KeyName is the gate: it checks a value's range before asking
 * SDL, and NamesKey and KeyLabel rely on its empty result for values that name nothing. The
 * localized path looks the key up in a table built on first use, translates the English name found
 * there, fills it in if it is a pattern, and falls back to KeyLabel for keys outside the table.
 */
#include "engine/platform/KeyNames.h"

#include "engine/core/Language.h"

#include <SDL2/SDL.h>
#include <algorithm>
#include <cctype>
#include <iterator>

namespace bl::platform {
namespace {

// The engine's key table holds SDL's numbers without including SDL's headers here, so these
// samples of it are compared at compile time. A value that drifts apart stops the build instead of
// giving a key the wrong name.
static_assert(Keys::RightArrow.code == SDLK_RIGHT && Keys::LeftArrow.code == SDLK_LEFT);
static_assert(Keys::Escape.code == SDLK_ESCAPE && Keys::Back.code == SDLK_AC_BACK);
static_assert(Keys::GamepadStart.code == SDL_CONTROLLER_BUTTON_START);
static_assert(Keys::GamepadLeftShoulder.code == SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
static_assert(Keys::GamepadRightShoulder.code == SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);

constexpr int32_t kLastCodePoint = 0x10FFFF;

// SDL names a character key by the character itself; values past Unicode name nothing.
bool InKeyRange(int32_t code) {
    // A key without a character is its scancode with the mask bit set: SDLK_RIGHT is the mask plus
    // 79. What is left must lie inside SDL's scancode table. Negative values fail on both paths,
    // since clearing the mask bit leaves the sign.
    if ((code & SDLK_SCANCODE_MASK) != 0) {
        const int32_t scancode = code & ~SDLK_SCANCODE_MASK;
        return scancode > SDL_SCANCODE_UNKNOWN && scancode < SDL_NUM_SCANCODES;
    }
    return code > 0 && code <= kLastCodePoint;
}

// By button index; SDL's own names ("rightshoulder") are for files, not for the screen.
constexpr const char* kPadLabels[] = {"A",           "B",           "X",          "Y",          "BACK",
                                      "GUIDE",       "START",       "LEFT STICK", "RIGHT STICK",
                                      "LEFT SHOULDER", "RIGHT SHOULDER", "D-PAD UP", "D-PAD DOWN",
                                      "D-PAD LEFT",  "D-PAD RIGHT"};
// The labels are found by position, so the array must run without gaps from A (0) to D-PAD RIGHT
// (14), 15 entries in all.
static_assert(std::size(kPadLabels) == SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1);

// Gives nullptr for a negative index and for buttons after the D-pad, such as the paddles and the
// touchpad; KeyLabel then uses SDL's name.
const char* PadLabel(int32_t button) {
    return button >= 0 && button < static_cast<int32_t>(std::size(kPadLabels)) ? kPadLabels[button] : nullptr;
}

// The English text is the lookup key for translation, not what the player reads. Several keys may
// share one text, as the two MENU keys do, so entries are told apart by key.
struct CatalogueName {
    Key key;
    const char* english;
};

Key K(SDL_Keycode code) {
    return Key::Keyboard(code);
}
Key B(SDL_GameControllerButton button) {
    return Key::Gamepad(button);
}

// The keys and buttons a player may bind, by the names the catalogues translate them by; the letter
// buttons (A, B, X, Y) are printed on the pads and stay as they are.
const std::vector<CatalogueName>& CatalogueNames() {
    // Built once, on the first call, and not changed afterwards, so pointers to its entries stay
    // valid for the rest of the run. It holds English only; translation happens at each lookup, so
    // a change of language needs no rebuild.
    static const std::vector<CatalogueName> names = [] {
        std::vector<CatalogueName> all = {
            {K(SDLK_RIGHT), lang::NC_("key", "RIGHT ARROW")},
            {K(SDLK_LEFT), lang::NC_("key", "LEFT ARROW")},
            {K(SDLK_UP), lang::NC_("key", "UP ARROW")},
            {K(SDLK_DOWN), lang::NC_("key", "DOWN ARROW")},
            {K(SDLK_ESCAPE), lang::NC_("key", "ESCAPE")},
            {K(SDLK_SPACE), lang::NC_("key", "SPACE")},
            {K(SDLK_RETURN), lang::NC_("key", "RETURN")},
            {K(SDLK_BACKSPACE), lang::NC_("key", "BACKSPACE")},
            {K(SDLK_TAB), lang::NC_("key", "TAB")},
            {K(SDLK_DELETE), lang::NC_("key", "DELETE")},
            {K(SDLK_INSERT), lang::NC_("key", "INSERT")},
            {K(SDLK_HOME), lang::NC_("key", "HOME")},
            {K(SDLK_END), lang::NC_("key", "END")},
            {K(SDLK_PAGEUP), lang::NC_("key", "PAGE UP")},
            {K(SDLK_PAGEDOWN), lang::NC_("key", "PAGE DOWN")},
            {K(SDLK_CAPSLOCK), lang::NC_("key", "CAPS LOCK")},
            {K(SDLK_NUMLOCKCLEAR), lang::NC_("key", "NUM LOCK")},
            {K(SDLK_SCROLLLOCK), lang::NC_("key", "SCROLL LOCK")},
            {K(SDLK_PRINTSCREEN), lang::NC_("key", "PRINT SCREEN")},
            {K(SDLK_PAUSE), lang::NC_("key", "PAUSE")},
            {K(SDLK_APPLICATION), lang::NC_("key", "MENU")},
            {K(SDLK_MENU), lang::NC_("key", "MENU")},
            {K(SDLK_LSHIFT), lang::NC_("key", "LEFT SHIFT")},
            {K(SDLK_RSHIFT), lang::NC_("key", "RIGHT SHIFT")},
            {K(SDLK_LCTRL), lang::NC_("key", "LEFT CTRL")},
            {K(SDLK_RCTRL), lang::NC_("key", "RIGHT CTRL")},
            {K(SDLK_LALT), lang::NC_("key", "LEFT ALT")},
            {K(SDLK_RALT), lang::NC_("key", "RIGHT ALT")},
            // TRANSLATORS: the Windows key, Command on a Mac.
            {K(SDLK_LGUI), lang::NC_("key", "LEFT SUPER")},
            {K(SDLK_RGUI), lang::NC_("key", "RIGHT SUPER")},
            {K(SDLK_MODE), lang::NC_("key", "ALT GR")},
            {K(SDLK_KP_ENTER), lang::NC_("key", "KEYPAD ENTER")},
            {K(SDLK_VOLUMEUP), lang::NC_("key", "VOLUME UP")},
            {K(SDLK_VOLUMEDOWN), lang::NC_("key", "VOLUME DOWN")},
            {K(SDLK_MUTE), lang::NC_("key", "MUTE")},
            {K(SDLK_AUDIOMUTE), lang::NC_("key", "MUTE")},
            {K(SDLK_AUDIOPLAY), lang::NC_("key", "PLAY/PAUSE")},
            {K(SDLK_AUDIOSTOP), lang::NC_("key", "STOP")},
            {K(SDLK_AUDIONEXT), lang::NC_("key", "NEXT TRACK")},
            {K(SDLK_AUDIOPREV), lang::NC_("key", "PREVIOUS TRACK")},
            // TRANSLATORS: Android's back key, and the gamepad's Back (or Select) button.
            {K(SDLK_AC_BACK), lang::NC_("key", "BACK")},
            {B(SDL_CONTROLLER_BUTTON_BACK), lang::NC_("key", "BACK")},
            // TRANSLATORS: the gamepad's central button (Xbox, PS, Home).
            {B(SDL_CONTROLLER_BUTTON_GUIDE), lang::NC_("key", "GUIDE")},
            {B(SDL_CONTROLLER_BUTTON_START), lang::NC_("key", "START")},
            {B(SDL_CONTROLLER_BUTTON_LEFTSTICK), lang::NC_("key", "LEFT STICK")},
            {B(SDL_CONTROLLER_BUTTON_RIGHTSTICK), lang::NC_("key", "RIGHT STICK")},
            {B(SDL_CONTROLLER_BUTTON_LEFTSHOULDER), lang::NC_("key", "LEFT SHOULDER")},
            {B(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER), lang::NC_("key", "RIGHT SHOULDER")},
            {B(SDL_CONTROLLER_BUTTON_DPAD_UP), lang::NC_("key", "D-PAD UP")},
            {B(SDL_CONTROLLER_BUTTON_DPAD_DOWN), lang::NC_("key", "D-PAD DOWN")},
            {B(SDL_CONTROLLER_BUTTON_DPAD_LEFT), lang::NC_("key", "D-PAD LEFT")},
            {B(SDL_CONTROLLER_BUTTON_DPAD_RIGHT), lang::NC_("key", "D-PAD RIGHT")},
            // TRANSLATORS: the button beside the pad's centre: Share (Xbox), Capture (Switch), Mute (PS5).
            {B(SDL_CONTROLLER_BUTTON_MISC1), lang::NC_("key", "SHARE")},
            {B(SDL_CONTROLLER_BUTTON_TOUCHPAD), lang::NC_("key", "TOUCHPAD")},
        };
        // TRANSLATORS: a function key; %s is its number.
        const char* function = lang::NC_("key", "F%s");
        // All function keys share one pattern, so the catalogues translate it once;
        // PatternArgument works out the number from the key.
        for (SDL_Keycode code = SDLK_F1; code <= SDLK_F12; ++code) {
            all.push_back({K(code), function});
        }
        // A second loop is needed because SDL's codes for F13 to F24 do not follow F12: Print
        // Screen and other keys lie between, and a single loop would label them as function keys.
        for (SDL_Keycode code = SDLK_F13; code <= SDLK_F24; ++code) {
            all.push_back({K(code), function});
        }
        // TRANSLATORS: a key of the numeric keypad; %s is the digit or sign on it.
        const char* keypad = lang::NC_("key", "KEYPAD %s");
        // Listed one by one, since the keypad's codes are not one unbroken run in this order.
        for (SDL_Keycode code : {SDLK_KP_0, SDLK_KP_1, SDLK_KP_2, SDLK_KP_3, SDLK_KP_4, SDLK_KP_5, SDLK_KP_6,
                                 SDLK_KP_7, SDLK_KP_8, SDLK_KP_9, SDLK_KP_PERIOD, SDLK_KP_COMMA, SDLK_KP_PLUS,
                                 SDLK_KP_MINUS, SDLK_KP_MULTIPLY, SDLK_KP_DIVIDE, SDLK_KP_EQUALS}) {
            all.push_back({K(code), keypad});
        }
        // TRANSLATORS: one of the paddles under a gamepad; %s is its number.
        const char* paddle = lang::NC_("key", "PADDLE %s");
        // Counts with an int because a plain enum has no increment operator; the four paddle
        // values are consecutive.
        for (int button = SDL_CONTROLLER_BUTTON_PADDLE1; button <= SDL_CONTROLLER_BUTTON_PADDLE4; ++button) {
            all.push_back({Key::Gamepad(button), paddle});
        }
        return all;
    }();
    return names;
}

// A linear search that compares device and code through Key's equality. The result points into the
// static table, so the caller must not free it; nullptr means the key has no catalogue name.
const CatalogueName* FindCatalogueName(Key key) {
    const auto& names = CatalogueNames();
    const auto it =
        std::find_if(names.begin(), names.end(), [key](const CatalogueName& n) { return n.key == key; });
    return it == names.end() ? nullptr : &*it;
}

// What fills a catalogue pattern for a key: the function key's or paddle's number, or the keypad's sign.
std::string PatternArgument(Key key) {
    // Among gamepad buttons only the paddles have a pattern, so the code is taken to be a
    // paddle's: the third paddle gives 3 - 1 + 1 = 3. Call this only for keys whose catalogue name
    // holds a placeholder.
    if (key.device == Key::Device::Gamepad) {
        return lang::Number(key.code - SDL_CONTROLLER_BUTTON_PADDLE1 + 1);
    }
    if (key.code >= SDLK_F1 && key.code <= SDLK_F12) {
        return lang::Number(key.code - SDLK_F1 + 1);
    }
    if (key.code >= SDLK_F13 && key.code <= SDLK_F24) {
        // Counts on from 13 because this range has its own start: F15 is two past F13 and gives
        // 15.
        return lang::Number(key.code - SDLK_F13 + 13);
    }
    // SDL's name of a keypad key is "Keypad " and its sign.
    const std::string name = SDL_GetKeyName(key.code);
    // Cuts after the last space, so "Keypad 5" gives "5" and "Keypad +" gives "+". A name without
    // a space is used whole.
    const size_t space = name.rfind(' ');
    return space == std::string::npos ? name : name.substr(space + 1);
}

std::string Upper(std::string text) {
    for (char& c : text) {
        // The cast to unsigned char is required: std::toupper is undefined for the negative values
        // that bytes of a UTF-8 name can have where char is signed.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

} // namespace

std::optional<Key> KeyFromName(std::string_view name) {
    // SDL needs a terminated string, which a string_view does not promise, hence the copy.
    const std::string text(name);
    const SDL_Keycode code = SDL_GetKeyFromName(text.c_str());
    if (code == SDLK_UNKNOWN) {
        return std::nullopt;
    }
    return Key::Keyboard(code);
}

std::string KeyName(Key key) {
    if (key.device == Key::Device::Gamepad) {
        // Checked before the cast below, so that a stored number outside the enum never reaches
        // SDL as a button.
        if (key.code < 0 || key.code >= SDL_CONTROLLER_BUTTON_MAX) {
            return {};
        }
        const char* name = SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(key.code));
        return name != nullptr ? name : "";
    }
    if (key.device != Key::Device::Keyboard || !InKeyRange(key.code)) {
        return {};
    }
    // Copied at once, because SDL may return a buffer that its next call overwrites.
    const std::string name = SDL_GetKeyName(key.code);
    // A name that does not lead back to its key is not SDL's name of a key.
    if (name.empty() || SDL_GetKeyFromName(name.c_str()) != key.code) {
        return {};
    }
    return name;
}

bool NamesKey(Key key) { return !KeyName(key).empty(); }

std::string KeyLabel(Key key) {
    if (key.device == Key::Device::Gamepad) {
        // The fixed labels come first, as they read better on screen than SDL's "dpup" or
        // "leftshoulder". Buttons past the table show SDL's name in capitals, and a value that
        // names no button shows "-".
        if (const char* label = PadLabel(key.code)) {
            return label;
        }
        const std::string name = KeyName(key);
        return name.empty() ? "-" : Upper(name);
    }
    const std::string name = KeyName(key);
    if (name.empty()) {
        return "-";
    }
    // SDL calls these keys just "Right" or "Up", which alone would read as a direction.
    if (key.code == SDLK_RIGHT || key.code == SDLK_LEFT || key.code == SDLK_UP || key.code == SDLK_DOWN) {
        return Upper(name) + " ARROW";
    }
    return Upper(name);
}

} // namespace bl::platform

namespace bl::platform {

const char* KeyCatalogueName(Key key) {
    const CatalogueName* name = FindCatalogueName(key);
    return name != nullptr ? name->english : nullptr;
}

std::string LocalizedKeyLabel(Key key) {
    const CatalogueName* name = FindCatalogueName(key);
    if (name == nullptr) {
        return KeyLabel(key);
    }
    const std::string text = lang::TrContext("key", name->english);
    // The English name decides whether there is a placeholder to fill, so plain names skip
    // PatternArgument, which would make no sense for them. For F5 the pattern is "F%s" and the
    // argument "5".
    if (std::string_view(name->english).find('%') == std::string_view::npos) {
        return text;
    }
    return lang::Format(text, {PatternArgument(key)});
}

std::vector<Key> KeysWithCatalogueNames() {
    std::vector<Key> keys;
    // Keeps the table's order, and keys that share an English name each appear.
    for (const CatalogueName& name : CatalogueNames()) {
        keys.push_back(name.key);
    }
    return keys;
}

} // namespace bl::platform
