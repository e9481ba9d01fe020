// The answers the command line gives without a window: the calculator's own
// state and arithmetic, set from the options' values and never drawn.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

constexpr int32_t LARGEST_SIZE = std::numeric_limits<int32_t>::max();

// Each reads an option's value, trimmed as a paste is, and is false where
// it is none. A ratio in the forms a ratio box takes from a paste (16:9,
// 2.39:1, 2.39), into ratioW and ratioH: whole numbers as they stand, those
// with a decimal point in lowest terms.
bool ReadRatio(const std::string& text);
// A size or a ratio (1366x768, 2.39:1) in lowest terms, into ratioW and
// ratioH.
bool ReadReducedRatio(const std::string& text);
// A whole number from 1 to LARGEST_SIZE.
bool ReadWholeNumber(const std::string& text, int32_t& number);

enum class SideRange { Within, BelowOne, BeyondLargest };

// With the ratio read and the side activeField names given its value: the
// other side as the window computes it, then to the nearest multiple of
// `multiple`, halves to the even multiple. DimensionsText() is then the
// answer, where the side is within 1 to LARGEST_SIZE.
SideRange ComputeOtherSide(int32_t multiple);

// ratioW:ratioH and their quotient to four places, halves to even:
// "683:384 1.7786".
std::string RatioText();
