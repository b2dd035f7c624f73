#include "engine/platform/KeyNames.h"

#include <SDL2/SDL.h>
#include <cctype>
#include <iterator>

namespace bl::platform {
namespace {

static_assert(Keys::RightArrow.code == SDLK_RIGHT && Keys::LeftArrow.code == SDLK_LEFT);
static_assert(Keys::Escape.code == SDLK_ESCAPE && Keys::Back.code == SDLK_AC_BACK);
static_assert(Keys::GamepadStart.code == SDL_CONTROLLER_BUTTON_START);
static_assert(Keys::GamepadLeftShoulder.code == SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
static_assert(Keys::GamepadRightShoulder.code == SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);

constexpr int32_t kLastCodePoint = 0x10FFFF;

// SDL names a character key by the character itself; values past Unicode name nothing.
bool InKeyRange(int32_t code) {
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
static_assert(std::size(kPadLabels) == SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1);

const char* PadLabel(int32_t button) {
    return button >= 0 && button < static_cast<int32_t>(std::size(kPadLabels)) ? kPadLabels[button] : nullptr;
}

std::string Upper(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

} // namespace

std::optional<Key> KeyFromName(std::string_view name) {
    const std::string text(name);
    const SDL_Keycode code = SDL_GetKeyFromName(text.c_str());
    if (code == SDLK_UNKNOWN) {
        return std::nullopt;
    }
    return Key::Keyboard(code);
}

std::string KeyName(Key key) {
    if (key.device == Key::Device::Gamepad) {
        if (key.code < 0 || key.code >= SDL_CONTROLLER_BUTTON_MAX) {
            return {};
        }
        const char* name = SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(key.code));
        return name != nullptr ? name : "";
    }
    if (key.device != Key::Device::Keyboard || !InKeyRange(key.code)) {
        return {};
    }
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
    if (key.code == SDLK_RIGHT || key.code == SDLK_LEFT || key.code == SDLK_UP || key.code == SDLK_DOWN) {
        return Upper(name) + " ARROW";
    }
    return Upper(name);
}

} // namespace bl::platform
