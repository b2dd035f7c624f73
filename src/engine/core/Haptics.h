#pragma once
// Vibration of the device or of a gamepad, where either can: a strength from 0 to 1 for a number of
// seconds. The platform installs a backend (SDL's rumble); without one, as in headless runs, nothing
// vibrates. Every request emits a `haptics` trace record {strength, seconds}. Main thread only.

namespace bl {

class HapticsBackend {
public:
    virtual ~HapticsBackend() = default;
    /// Vibrates every device that can at `strength` (0 to 1) for `seconds`; a device without a motor is
    /// skipped quietly.
    virtual void Rumble(float strength, float seconds) = 0;
};

class Haptics {
public:
    /// Strength is clamped to [0, 1]; a request of no strength or no length does nothing.
    static void Rumble(float strength, float seconds);

    static void SetBackend(HapticsBackend* backend) { s_backend = backend; }
    static HapticsBackend* backend() { return s_backend; }

private:
    static inline HapticsBackend* s_backend = nullptr;
};

} // namespace bl
