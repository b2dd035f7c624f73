/*
 * Sends one rumble request to every device chosen for it, through two SDL interfaces: game
 * controllers and haptic devices. Refresh takes stock of what is connected, lets
 * ChooseRumbleDevices pick from plain data, and keeps the handles that Rumble then loops over. It
 * must run again when the controllers change, because the controller pointers are borrowed, while
 * the haptic handles are owned and closed here.
 */
#include "engine/platform/SdlHaptics.h"

#include "engine/core/Log.h"

#include <SDL2/SDL.h>
#include <algorithm>
#include <cmath>

namespace bl::platform {

RumbleDevices ChooseRumbleDevices(const std::vector<GamepadInfo>& gamepads, const std::vector<HapticInfo>& haptics) {
    RumbleDevices chosen;
    std::vector<bool> claimed(haptics.size(), false);
    for (size_t i = 0; i < gamepads.size(); ++i) {
        if (!gamepads[i].rumbles) {
            continue;
        }
        chosen.gamepads.push_back(static_cast<int>(i));
        // A rumbling gamepad claims its own haptic device, so that one pad is not driven twice.
        // With haptics 0 and 1 able to rumble and a pad owning 1, only 0 is added. A pad that
        // cannot rumble as a controller claims nothing, leaving its haptic device free to be
        // chosen.
        const int h = gamepads[i].hapticIndex;
        if (h >= 0 && static_cast<size_t>(h) < haptics.size()) {
            claimed[static_cast<size_t>(h)] = true;
        }
    }
    for (size_t h = 0; h < haptics.size(); ++h) {
        if (haptics[h].rumbles && !claimed[h]) {
            chosen.haptics.push_back(static_cast<int>(h));
        }
    }
    return chosen;
}

std::string DescribeRumbleDevices(const RumbleDevices& devices) {
    if (devices.gamepads.empty() && devices.haptics.empty()) {
        return "Haptics: nothing here can vibrate";
    }
    const auto count = [](size_t n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    return "Haptics: rumble on " + count(devices.gamepads.size(), "gamepad", "gamepads") + " and " +
           count(devices.haptics.size(), "other device", "other devices");
}

SdlHaptics::SdlHaptics() {
    _hapticReady = SDL_InitSubSystem(SDL_INIT_HAPTIC) == 0;
    // Failure is not fatal: Refresh then skips haptic devices, but controllers can still rumble.
    if (!_hapticReady) {
        Log::Warning(std::string("Haptics: SDL's haptic devices are not available: ") + SDL_GetError());
    }
}

SdlHaptics::~SdlHaptics() {
    // Detaches only itself, as another backend may have been set since. Devices are closed before
    // their subsystem shuts down.
    if (Haptics::backend() == this) {
        Haptics::SetBackend(nullptr);
    }
    CloseHaptics();
    if (_hapticReady) {
        SDL_QuitSubSystem(SDL_INIT_HAPTIC);
    }
}

void SdlHaptics::CloseHaptics() {
    for (SDL_Haptic* haptic : _haptics) {
        SDL_HapticClose(haptic);
    }
    _haptics.clear();
}

void SdlHaptics::Refresh(const std::vector<SDL_GameController*>& controllers) {
    CloseHaptics();
    std::vector<GamepadInfo> gamepads;
    for (SDL_GameController* controller : controllers) {
        GamepadInfo info;
        info.rumbles = SDL_GameControllerHasRumble(controller) == SDL_TRUE;
        SDL_Joystick* joystick = SDL_GameControllerGetJoystick(controller);
        if (_hapticReady && joystick != nullptr && SDL_JoystickIsHaptic(joystick) == SDL_TRUE) {
            // Opened only to learn its index, which links the controller to the haptic list below.
            if (SDL_Haptic* haptic = SDL_HapticOpenFromJoystick(joystick)) {
                info.hapticIndex = SDL_HapticIndex(haptic);
                SDL_HapticClose(haptic);
            }
        }
        gamepads.push_back(info);
    }
    std::vector<HapticInfo> haptics;
    std::vector<SDL_Haptic*> opened;
    const int count = _hapticReady ? std::max(SDL_NumHaptics(), 0) : 0;
    for (int i = 0; i < count; ++i) {
        SDL_Haptic* haptic = SDL_HapticOpen(i);
        HapticInfo info;
        info.rumbles = haptic != nullptr && SDL_HapticRumbleSupported(haptic) == SDL_TRUE;
        haptics.push_back(info);
        // Null handles are stored too, so that positions in this list match SDL's device indices.
        opened.push_back(haptic);
    }
    _devices = ChooseRumbleDevices(gamepads, haptics);
    _gamepads.clear();
    for (const int g : _devices.gamepads) {
        _gamepads.push_back(controllers[static_cast<size_t>(g)]);
    }
    std::vector<int> kept;
    for (int i = 0; i < count; ++i) {
        SDL_Haptic* haptic = opened[static_cast<size_t>(i)];
        const bool chosen = std::find(_devices.haptics.begin(), _devices.haptics.end(), i) != _devices.haptics.end();
        // A device that fails to start rumbling is closed and left out of the kept list, so the
        // description counts only devices that are really used.
        if (chosen && SDL_HapticRumbleInit(haptic) == 0) {
            _haptics.push_back(haptic);
            kept.push_back(i);
        } else if (haptic != nullptr) {
            SDL_HapticClose(haptic);
        }
    }
    _devices.haptics = kept;
    // Logs only when the text changes, so repeated refreshes stay quiet.
    if (std::string line = DescribeRumbleDevices(_devices); line != _described) {
        _described = std::move(line);
        Log::Info(_described);
    }
}

void SdlHaptics::Rumble(float strength, float seconds) {
    const float s = std::clamp(strength, 0.0f, 1.0f);
    // At least 1 ms, so a zero or negative time cannot wrap round as unsigned; at most a minute.
    // 0.25 s gives 250.
    const Uint32 ms = static_cast<Uint32>(std::clamp(std::lround(seconds * 1000.0f), 1L, 60000L));
    const Uint16 motor = static_cast<Uint16>(std::lround(s * 65535.0f));
    for (SDL_GameController* controller : _gamepads) {
        SDL_GameControllerRumble(controller, motor, motor, ms);
    }
    for (SDL_Haptic* haptic : _haptics) {
        SDL_HapticRumblePlay(haptic, s, ms);
    }
}

} // namespace bl::platform
