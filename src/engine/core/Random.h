#pragma once
// The game's uniform random numbers, from one seeded generator so that a headless run repeats exactly.
// Main thread only.

#include <array>
#include <cstdint>

namespace bl {

class Random {
public:
    /// Reseeds the generator; the same seed gives the same sequence on every machine.
    static void InitState(uint64_t seed);

    /// A float in [min, max], both ends included. With min > max the two are swapped.
    static float Range(float min, float max);
    /// An integer in [min, max), the top excluded; returns min when max <= min.
    static int Range(int min, int max);
    /// A float in [0, 1], both ends included.
    static float Value();
    /// Raw 64 random bits; for keys and noise seeds.
    static uint64_t Bits();

    /// The generator's whole state, to continue a sequence exactly where it stood (a recorded run).
    using State = std::array<uint64_t, 4>;
    static State GetState();
    /// Continues from a state taken by GetState. An all-zero state, which the generator cannot leave, is
    /// refused (false) and the generator kept as it was.
    static bool SetState(const State& state);
};

} // namespace bl
