#include "engine/core/Obscured.h"

#include "engine/core/Log.h"

#include <random>
#include <string>

namespace bl::obscured_detail {

uint32_t NewKey() {
    // Keys come from their own generator so that obscuring never changes the game's random sequence.
    static uint64_t state = [] {
        std::random_device device;
        return (static_cast<uint64_t>(device()) << 32) ^ device();
    }();
    state += 0x9E3779B97F4A7C15ull;
    uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<uint32_t>(z ^ (z >> 31));
}

void ReportTamper(const char* typeName) {
    Log::Warning(std::string(typeName) + ": memory image changed from outside; value restored");
}

} // namespace bl::obscured_detail
