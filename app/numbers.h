// Number conversions: entries to numbers, numbers to text, and the
// proportional formulas in 64-bit-significand arithmetic.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

// What a result no 32-bit integer holds becomes.
constexpr int32_t OUT_OF_RANGE_RESULT = std::numeric_limits<int32_t>::min();

// An entry as a number: the &B, &H and &O forms as 32-bit integers in base 2,
// 16 and 8, anything else through the C library's atof.
double ParseNumber(const std::string& text);
// The nearest 32-bit integer, halves to even; out of range, infinite or not
// a number gives OUT_OF_RANGE_RESULT.
int32_t RoundInt(double value);
// RoundInt(numerator / denominator * factor), where the quotient and then the
// product are each rounded to a 64-bit significand, to nearest with ties to
// even. The result is the same on every platform. Needs denominator >= 1
// and numerator >= 1.
int32_t ScaleRound(int32_t numerator, int32_t denominator, int32_t factor);
std::string FormatInt(int32_t n);
