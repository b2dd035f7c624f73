/*
 * Draws all random values from one process-wide generator, so any extra or missing call shifts
 * everything drawn after it. Value and the float Range take one draw each; the integer Range takes
 * none for an empty range and otherwise one or more. GetState and SetState carry the four state
 * words across, so a sequence can be resumed mid-way.
 */
#include "engine/core/Random.h"

#include <cstddef>
#include <utility>

namespace bl {
namespace {

// splitmix64 to spread the seed, xoshiro256** for the stream: small, fast and identical everywhere.
struct Generator {
    uint64_t s[4];

    void Seed(uint64_t seed) {
        for (uint64_t& word : s) {
            // Stepping before each word gives four different words, even from seed 0.
            seed += 0x9E3779B97F4A7C15ull;
            uint64_t z = seed;
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            word = z ^ (z >> 31);
        }
    }

    static uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

    uint64_t Next() {
        // The result comes from the state as it stood before this step.
        const uint64_t result = Rotl(s[1] * 5, 7) * 9;
        const uint64_t t = s[1] << 17;
        s[2] ^= s[0];
        s[3] ^= s[1];
        s[1] ^= s[2];
        s[0] ^= s[3];
        s[2] ^= t;
        s[3] = Rotl(s[3], 45);
        return result;
    }
};

Generator& Gen() {
    static Generator gen = [] {
        Generator g{};
        // Until InitState is called, the sequence is that of seed 1.
        g.Seed(1);
        return g;
    }();
    return gen;
}

} // namespace

void Random::InitState(uint64_t seed) { Gen().Seed(seed); }

uint64_t Random::Bits() { return Gen().Next(); }

Random::State Random::GetState() {
    const Generator& g = Gen();
    return {g.s[0], g.s[1], g.s[2], g.s[3]};
}

bool Random::SetState(const State& state) {
    if ((state[0] | state[1] | state[2] | state[3]) == 0) {
        return false;
    }
    Generator& g = Gen();
    for (std::size_t i = 0; i < state.size(); ++i) {
        g.s[i] = state[i];
    }
    return true;
}

float Random::Value() {
    // 24 bits over 2^24 steps, so that 1.0 itself can come out.
    const uint32_t bits = static_cast<uint32_t>(Gen().Next() >> 40);
    return static_cast<float>(static_cast<double>(bits) / static_cast<double>((1u << 24) - 1));
}

float Random::Range(float min, float max) {
    if (min > max) {
        std::swap(min, max);
    }
    const float r = min + (max - min) * Value();
    // Rounding must not step outside the range.
    return r < min ? min : (r > max ? max : r);
}

int Random::Range(int min, int max) {
    if (max <= min) {
        return min;
    }
    // Widened first, because the full int range spans 4294967295, which overflows int.
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(max) - static_cast<int64_t>(min));
    // Rejection keeps every value equally likely.
    const uint64_t limit = UINT64_MAX - UINT64_MAX % span;
    uint64_t r = Gen().Next();
    // The limit is a multiple of span. For span 10 it ends in 610, so the six top values, ending
    // in 610 to 615, are drawn again.
    while (r >= limit) {
        r = Gen().Next();
    }
    return static_cast<int>(static_cast<int64_t>(min) + static_cast<int64_t>(r % span));
}

} // namespace bl
