#include "numbers.h"

#include <cmath>
#include <cstdlib>

namespace {

__extension__ typedef unsigned __int128 Wide;

constexpr Wide TWO_TO_63 = Wide{1} << 63;
constexpr Wide TWO_TO_64 = Wide{1} << 64;

int BitLength(Wide value) {
    const auto high = static_cast<uint64_t>(value >> 64);
    const auto low = static_cast<uint64_t>(value);
    if (high != 0) {
        return 128 - __builtin_clzll(high);
    }
    return low == 0 ? 0 : 64 - __builtin_clzll(low);
}

// value / 2^shift to the nearest whole number, ties to even; shift >= 1.
Wide ShiftRightRounded(Wide value, int shift) {
    const Wide kept = value >> shift;
    const Wide rest = value & ((Wide{1} << shift) - 1);
    const Wide half = Wide{1} << (shift - 1);
    return (rest > half || (rest == half && (kept & 1))) ? kept + 1 : kept;
}

// A positive value rounded to 64 significant bits, to nearest with ties to
// even: returns value / 2^shift, below 2^64, and adds shift to `exponent`.
Wide RoundTo64Bits(Wide value, int& exponent) {
    const int excess = BitLength(value) - 64;
    if (excess <= 0) {
        return value;
    }
    Wide rounded = ShiftRightRounded(value, excess);
    exponent += excess;
    if (rounded == TWO_TO_64) {
        rounded = TWO_TO_63;
        ++exponent;
    }
    return rounded;
}

int32_t SignedInRange(Wide magnitude, bool negative) {
    if (negative ? magnitude > Wide{1} << 31 : magnitude >= Wide{1} << 31) {
        return OUT_OF_RANGE_RESULT;
    }
    const auto value = static_cast<int64_t>(magnitude);
    return static_cast<int32_t>(negative ? -value : value);
}

}  // namespace

double ParseNumber(const std::string& text) {
    const size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos) {
        return 0;
    }
    if (text.size() - start >= 2 && text[start] == '&') {
        int base = 0;
        switch (text[start + 1]) {
            case 'B':
            case 'b':
                base = 2;
                break;
            case 'H':
            case 'h':
                base = 16;
                break;
            case 'O':
            case 'o':
                base = 8;
                break;
            default:
                break;
        }
        if (base != 0) {
            // Every byte counts as a digit, signed bytes included, and the
            // value wraps around in 32 bits.
            uint32_t value = 0;
            for (size_t i = start + 2; i < text.size(); ++i) {
                int32_t digit = static_cast<signed char>(text[i]) - '0';
                if (base == 16) {
                    if (digit > 9) {
                        digit -= 7;
                    }
                    if (digit > 16) {
                        digit -= 32;
                    }
                }
                value = value * static_cast<uint32_t>(base) + static_cast<uint32_t>(digit);
            }
            return static_cast<int32_t>(value);
        }
    }
    return std::atof(text.c_str() + start);
}

int32_t RoundInt(double value) {
    if (std::isnan(value)) {
        return OUT_OF_RANGE_RESULT;
    }
    // Independent of the current rounding mode.
    double whole = std::floor(value);
    const double fraction = value - whole;
    // Halving a whole number and doubling its floor are exact: it is odd
    // where that does not give it back.
    if (fraction > 0.5 || (fraction == 0.5 && std::floor(whole / 2) * 2 != whole)) {
        whole += 1;
    }
    if (!(whole >= -2147483648.0 && whole <= 2147483647.0)) {
        return OUT_OF_RANGE_RESULT;
    }
    return static_cast<int32_t>(whole);
}

// Exact integer arithmetic stands in for the 80-bit extended type, which not
// every compiler and processor provides.
int32_t ScaleRound(int32_t numerator, int32_t denominator, int32_t factor) {
    const Wide dividend = static_cast<uint32_t>(numerator);
    const Wide divisor = static_cast<uint32_t>(denominator);

    // quotient = mantissa / 2^exponent with 2^63 <= mantissa < 2^64.
    int exponent = 63 - BitLength(dividend) + BitLength(divisor);
    Wide mantissa = (dividend << exponent) / divisor;
    if (mantissa < TWO_TO_63) {
        ++exponent;
        mantissa = (dividend << exponent) / divisor;
    }
    const Wide twiceRest = 2 * ((dividend << exponent) % divisor);
    if (twiceRest > divisor || (twiceRest == divisor && (mantissa & 1))) {
        ++mantissa;
    }
    if (mantissa == TWO_TO_64) {
        mantissa = TWO_TO_63;
        --exponent;
    }

    const bool negative = factor < 0;
    const Wide product = mantissa * static_cast<uint64_t>(std::llabs(int64_t{factor}));
    if (product == 0) {
        return 0;
    }
    int productShift = 0;
    const Wide significand = RoundTo64Bits(product, productShift);
    // value = significand / 2^(exponent - productShift). The quotient is below
    // 2^31, so exponent >= 33, and the product has at most 95 bits, so
    // productShift <= 31: at least two fraction bits remain.
    return SignedInRange(ShiftRightRounded(significand, exponent - productShift), negative);
}

std::string FormatInt(int32_t n) {
    return std::to_string(n);
}
