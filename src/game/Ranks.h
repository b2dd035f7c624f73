#pragma once
// A level's result: the share of its bottles handled and the rank title that goes with it.

#include "engine/core/Language.h"

#include <array>
#include <cstdint>
#include <string>

namespace bl::game {

/// The rank titles in rank order, in English: the result overlay and the logbook show their translations.
inline const std::array<std::string, 6> kScoreStrings = {lang::N_("-FAILED-"),       lang::N_("-TIPSY-"),
                                                         lang::N_("-HAMMERED-"),     lang::N_("-WASTED-"),
                                                         lang::N_("-CAPTAIN VOLM-"), lang::N_("-BUSTED-")};
inline constexpr int kFailedRank = 0;
inline constexpr int kBustedRank = 5;

/// 100 / drinksCount × score in single precision, rounded to the nearest integer, halves to even.
/// `drinksCount` must be positive.
int32_t Percentage(int32_t score, int32_t drinksCount);

/// The rank of a finished level's percentage: 1 (50–74), 2 (75–89), 3 (90–99) or 4 (100).
int RankIndex(int32_t percentage);

} // namespace bl::game
