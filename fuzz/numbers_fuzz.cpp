// The road of an entry through the arithmetic: ParseNumber reads the text,
// RoundInt makes it whole, ScaleRound carries it through the proportion both
// ways and FormatInt shows the results.
//
// Input: four bytes of each ratio, four bytes of a free factor, then the
// entry text; shorter inputs are all text, with a ratio of 16:9.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "app/numbers.h"

namespace {

constexpr int32_t OUT_OF_RANGE = std::numeric_limits<int32_t>::min();
constexpr size_t HEADER_BYTES = 12;

void Require(bool holds, const char* what, double value) {
    if (!holds) {
        std::fprintf(stderr, "%s (value %.17g)\n", what, value);
        std::abort();
    }
}

int32_t Int32At(const uint8_t* bytes) {
    uint32_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return static_cast<int32_t>(value);
}

// Any 32-bit pattern as a ratio the calculator could hold: 1 or more.
int32_t RatioFrom(int32_t bits) {
    const int32_t magnitude = bits & std::numeric_limits<int32_t>::max();
    return magnitude == 0 ? 1 : magnitude;
}

void CheckRoundInt(double value) {
    const int32_t rounded = RoundInt(value);
    // The default rounding mode: to nearest, ties to even. NaN fails both tests.
    const double nearest = std::nearbyint(value);
    if (!(nearest >= -2147483648.0 && nearest <= 2147483647.0)) {
        Require(rounded == OUT_OF_RANGE, "RoundInt out of range is not INT32_MIN", value);
        return;
    }
    const double distance = std::fabs(static_cast<double>(rounded) - value);
    Require(distance <= 0.5, "RoundInt is more than 0.5 away", value);
    if (distance == 0.5) {
        Require(rounded % 2 == 0, "RoundInt broke a tie away from even", value);
    }
}

void CheckFormatInt(int32_t n) {
    const std::string text = FormatInt(n);
    Require(!text.empty() && text.size() <= 11, "FormatInt gave an odd length", n);
    char* end = nullptr;
    Require(std::strtoll(text.c_str(), &end, 10) == n && *end == '\0',
            "FormatInt does not read back", n);
    Require(RoundInt(ParseNumber(text)) == n, "ParseNumber does not read FormatInt back", n);
}

// The same formula in the x87 extended type that the 64-bit-significand
// arithmetic stands for: the quotient and the product each rounded once.
#if defined(__i386__) || defined(__x86_64__)
int32_t ExtendedScaleRound(int32_t numerator, int32_t denominator, int32_t factor) {
    const volatile long double quotient =
        static_cast<long double>(numerator) / static_cast<long double>(denominator);
    const long double product = quotient * static_cast<long double>(factor);
    const long double whole = std::nearbyint(product);
    if (!(whole >= -2147483648.0L && whole <= 2147483647.0L)) {
        return OUT_OF_RANGE;
    }
    return static_cast<int32_t>(whole);
}
#endif

int32_t CheckedScaleRound(int32_t numerator, int32_t denominator, int32_t factor) {
    const int32_t result = ScaleRound(numerator, denominator, factor);
#if defined(__i386__) || defined(__x86_64__)
    if (result != ExtendedScaleRound(numerator, denominator, factor)) {
        std::fprintf(stderr, "ScaleRound(%d, %d, %d) = %d, extended chain %d\n", numerator,
                     denominator, factor, result,
                     ExtendedScaleRound(numerator, denominator, factor));
        std::abort();
    }
#endif
    CheckFormatInt(result);
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int32_t ratioW = 16;
    int32_t ratioH = 9;
    int32_t factor = 1;
    std::string text(reinterpret_cast<const char*>(data), size);
    if (size >= HEADER_BYTES) {
        ratioW = RatioFrom(Int32At(data));
        ratioH = RatioFrom(Int32At(data + 4));
        factor = Int32At(data + 8);
        text.erase(0, HEADER_BYTES);
    }

    const double parsed = ParseNumber(text);
    const size_t start = text.find_first_not_of(' ');
    if (start != std::string::npos && text.size() - start >= 2 && text[start] == '&' &&
        std::string("BbHhOo").find(text[start + 1]) != std::string::npos) {
        Require(parsed == std::floor(parsed) && parsed >= -2147483648.0 && parsed <= 2147483647.0,
                "a based number is not a 32-bit integer", parsed);
    }
    CheckRoundInt(parsed);

    // As the calculator takes an entry: never below 1, then through the
    // proportion and back.
    int32_t value = RoundInt(parsed);
    if (value < 1) {
        value = 1;
    }
    CheckFormatInt(value);
    const int32_t height = CheckedScaleRound(ratioH, ratioW, value);
    CheckedScaleRound(ratioW, ratioH, height);
    CheckedScaleRound(ratioW, ratioH, factor);
    return 0;
}
