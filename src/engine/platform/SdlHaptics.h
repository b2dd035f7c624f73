#pragma once
// The haptics backend on SDL: gamepads that can rumble by SDL_GameControllerRumble, every other device with
// a rumble motor (a phone's vibrator, a joystick that is no game controller) by SDL_Haptic's simple
// rumble. A gamepad that rumbles through the controller is not also driven as a haptic device. The
// platform installs it while a window plays; headless runs keep Haptics' trace alone. Main thread only.

#include "engine/core/Haptics.h"

#include <string>
#include <vector>

typedef struct _SDL_GameController SDL_GameController;
struct _SDL_Haptic;
typedef struct _SDL_Haptic SDL_Haptic;

namespace bl::platform {

/// What SDL tells of the devices, for ChooseRumbleDevices.
struct GamepadInfo {
    /// SDL_GameControllerHasRumble.
    bool rumbles = false;
    /// Its joystick's index among the haptic devices, or −1 when it has none.
    int hapticIndex = -1;
};
struct HapticInfo {
    /// SDL_HapticRumbleSupported.
    bool rumbles = false;
};

/// Which gamepads rumble by the controller (their positions in `gamepads`) and which haptic devices by
/// SDL_Haptic (their indices).
struct RumbleDevices {
    std::vector<int> gamepads;
    std::vector<int> haptics;
    bool operator==(const RumbleDevices&) const = default;
};
RumbleDevices ChooseRumbleDevices(const std::vector<GamepadInfo>& gamepads, const std::vector<HapticInfo>& haptics);

/// "Haptics: rumble on 1 gamepad and 1 other device" or "Haptics: nothing here can vibrate".
std::string DescribeRumbleDevices(const RumbleDevices& devices);

class SdlHaptics final : public HapticsBackend {
public:
    /// Starts SDL's haptic subsystem (gamepads rumble without it, should it fail).
    SdlHaptics();
    ~SdlHaptics() override;
    SdlHaptics(const SdlHaptics&) = delete;
    SdlHaptics& operator=(const SdlHaptics&) = delete;

    /// Chooses the devices anew among `controllers` and SDL's haptic devices: after a gamepad comes or
    /// goes. Logs one line when the choice differs from the last.
    void Refresh(const std::vector<SDL_GameController*>& controllers);

    void Rumble(float strength, float seconds) override;

    const RumbleDevices& devices() const { return _devices; }

private:
    void CloseHaptics();

    bool _hapticReady = false;
    std::vector<SDL_GameController*> _gamepads;
    std::vector<SDL_Haptic*> _haptics;
    RumbleDevices _devices;
    std::string _described;
};

} // namespace bl::platform
