#include "game/Ranks.h"

#include <cmath>

namespace bl::game {

int32_t Percentage(int32_t score, int32_t drinksCount) {
    const float share = 100.0f / static_cast<float>(drinksCount) * static_cast<float>(score);
    // nearbyint rounds halves to even in the default rounding mode.
    return static_cast<int32_t>(std::nearbyint(share));
}

int RankIndex(int32_t percentage) {
    if (percentage >= 100) {
        return 4;
    }
    if (percentage >= 90) {
        return 3;
    }
    if (percentage >= 75) {
        return 2;
    }
    return 1;
}

} // namespace bl::game
