/*
 * Checks how numbers are read, rounded, written and scaled, first with tables of inputs and
 * expected results, then by comparing ScaleRound with two references computed another way. On x86
 * the x87 unit repeats the same division and multiplication and must agree exactly; on other
 * processors too, 128-bit integers bound the distance from the true rational. The random tests use
 * fixed seeds, so a failing triple comes back when the same build runs again.
 */
#include "app/numbers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace {

// This is also an ordinary int32_t value, so a true -2147483648 and a result out of range look the
// same; the random tests skip the exact comparison for it.
constexpr int32_t OUT = std::numeric_limits<int32_t>::min();

struct ParseCase {
    const char* text;
    double expected;
};

// Digits after & are not checked against their base. In &b12 the 2 simply counts as 2, giving 1 *
// 2 + 2 = 4; G follows F as 16; and the space ending "&h1 " counts as 32 - 48 = -16, so 16 - 16 =
// 0.
TEST(ParseNumber, ReadsEntriesAsTheUserTypedThem) {
    const ParseCase cases[] = {
        {"", 0},
        {"   ", 0},
        {"1920", 1920},
        {"2.5", 2.5},
        {"-4", -4},
        {"0.4", 0.4},
        {"x", 0},
        {"x12", 0},
        {"--5", 0},
        {"12x3", 12},
        {"3,5", 3},  // a comma ends the number
        {"1e3", 1000},
        {" 7", 7},
        {"  +3", 3},
        {"9e9", 9e9},
        {".5", 0.5},
        {"&", 0},
        {"&x1", 0},
        {"&h1F", 31},
        {"&H1f", 31},
        {"&b101", 5},
        {"&B101", 5},
        {"&o17", 15},
        {"&O17", 15},
        {"&H", 0},
        {"&HG", 16},
        {"&h1 ", 0},
        {"&b12", 4},
        {"  &hFF", 255},
        {"&hFFFFFFFF", -1},
        {"&h7FFFFFFF", 2147483647},
        {"&h100000000", 0},  // wraps around in 32 bits
        {"&o-", -3},         // '-' is 45: digit -3
    };
    for (const ParseCase& c : cases) {
        EXPECT_EQ(ParseNumber(c.text), c.expected) << '"' << c.text << '"';
    }
}

TEST(ParseNumber, HexadecimalFormTakesHighBytesAsSigned) {
    // Byte 200 counts as -56, so its digit is -104, which no adjustment touches.
    EXPECT_EQ(ParseNumber(std::string("&h\xC8", 3)), -104);
    // A single digit is not multiplied by the base, so binary gives the same -56 - 48 = -104.
    EXPECT_EQ(ParseNumber(std::string("&b\xC8", 3)), -104);
}

TEST(ParseNumber, OnlyTheSpaceByteIsSkippedBeforeTheAmpersandForms) {
    // A tab before & is not skipped, so the text goes to the decimal reader.
    EXPECT_EQ(ParseNumber("\t&h10"), 0);
    // The decimal reader does skip a tab, so the 0 above comes from the ampersand.
    EXPECT_EQ(ParseNumber("\t12"), 12);
}

struct RoundCase {
    double value;
    int32_t expected;
};

TEST(RoundInt, RoundsHalvesToEvenAndRangesToTheMinimum) {
    const double inf = std::numeric_limits<double>::infinity();
    // 0.49999999999999994 is the largest double below one half; adding 0.5 and cutting off the
    // fraction would give 1. The range is judged after rounding, so 2147483647.4 still fits.
    const RoundCase cases[] = {
        {2.5, 2},
        {3.5, 4},
        {-2.5, -2},
        {-3.5, -4},
        {0.5, 0},
        {-0.5, 0},
        {1.5, 2},
        {562.5, 562},
        {607.5, 608},
        {0.49999999999999994, 0},
        {2.4, 2},
        {-2.6, -3},
        {2147483647.0, 2147483647},
        {2147483647.4, 2147483647},
        {2147483647.5, OUT},  // rounds to 2^31
        {-2147483648.0, OUT},
        {-2147483648.5, OUT},  // ties to even stays at -2^31, which is the minimum
        {-2147483647.0, -2147483647},
        {-2147483649.0, OUT},
        {9e9, OUT},
        {inf, OUT},
        {-inf, OUT},
        {std::nan(""), OUT},
    };
    for (const RoundCase& c : cases) {
        EXPECT_EQ(RoundInt(c.value), c.expected) << c.value;
    }
}

TEST(FormatInt, PlainDecimalDigits) {
    EXPECT_EQ(FormatInt(0), "0");
    EXPECT_EQ(FormatInt(1080), "1080");
    EXPECT_EQ(FormatInt(-12), "-12");
    EXPECT_EQ(FormatInt(2147483647), "2147483647");
    // The minimum has no positive counterpart in 32 bits, so negating before writing the digits
    // would overflow.
    EXPECT_EQ(FormatInt(OUT), "-2147483648");
}

struct ScaleCase {
    int32_t numerator;
    int32_t denominator;
    int32_t factor;
    int32_t expected;
};

TEST(ScaleRound, ExtendedPrecisionResults) {
    // Quotients exact in binary keep true ties: 5/2 * -1 = -2.5 goes to -2. OUT as a factor is
    // scaled like any number, so half of it is -1073741824.
    const ScaleCase cases[] = {
        {9, 16, 1920, 1080},
        {16, 9, 1080, 1920},
        {9, 16, 1000, 562},  // 562.5: halves to even
        // Exactly 31.5, but 7/6 rounded to 64 bits is below it; in doubles,
        // above it, giving 32.
        {7, 6, 27, 31},
        {1, 3, 1, 0},  // a dependent value can be 0
        {2, 3, 7, 5},  // 4.666...
        {3, 2, 5, 8},  // 7.5: halves to even
        {1, 1, 0, 0},
        {1, 1, -7, -7},
        {5, 2, -1, -2},  // -2.5
        {99999, 1, 99999, OUT},
        {2147483647, 1, 1, 2147483647},
        {2147483647, 1, 2, OUT},
        {1, 1, OUT, OUT},
        {1, 2, OUT, -1073741824},
        {1, 2147483647, 2147483647, 1},
        {2147483647, 2147483646, -2147483646, -2147483647},
    };
    for (const ScaleCase& c : cases) {
        EXPECT_EQ(ScaleRound(c.numerator, c.denominator, c.factor), c.expected)
            << c.numerator << "/" << c.denominator << "*" << c.factor;
    }
}

// The exact rational a / b * c, compared with the result: never more than
// half a unit away, plus what the two 64-bit roundings can add.
__extension__ typedef __int128 Wide;

// Multiplying through by b avoids fractions: for 2/3 * 7 = 5, exact is 14 and scaled 15, so twice
// the error is 2, within b = 3. b must be positive, as it serves as the bound, and an OUT result
// must be kept away, since it is no approximation.
void ExpectNearExact(int32_t a, int32_t b, int32_t c, int32_t result) {
    const Wide exact = static_cast<Wide>(a) * c;  // result * b is compared with it
    const Wide scaled = static_cast<Wide>(result) * b;
    const Wide twiceError = 2 * (exact - scaled);
    const Wide magnitude = twiceError < 0 ? -twiceError : twiceError;
    // |exact / b - result| <= 1/2 + |exact / b| * 2^-62
    const Wide slack = (exact < 0 ? -exact : exact) / (Wide{1} << 61) + 1;
    // The same scaling by 2b turns the 2^-62 into |exact| / 2^61; the 1 added makes up for the
    // integer division, and is the whole slack for products below 2^61.
    EXPECT_TRUE(magnitude <= static_cast<Wide>(b) + slack) << a << "/" << b << "*" << c;
}

#if defined(__x86_64__) || defined(__i386__)
// Where long double is narrower or wider, the function below would round elsewhere and be no
// reference.
static_assert(LDBL_MANT_DIG == 64, "x87 extended precision");

// The x87 unit computing the chain itself: the definition of the result.
int32_t ScaleRoundOnX87(int32_t a, int32_t b, int32_t c) {
    // The volatile stores keep the two steps apart, so the quotient is rounded to 64 bits before
    // it is multiplied.
    volatile long double quotient = static_cast<long double>(a) / b;
    volatile long double product = quotient * c;
    // Follows the current rounding mode, so halves go to even only while that is round to nearest.
    const long double whole = std::nearbyint(static_cast<long double>(product));
    // Must come before the cast, which is undefined for values outside int32_t; the negated form
    // sends NaN to OUT as well.
    if (!(whole >= -2147483648.0L && whole <= 2147483647.0L)) {
        return OUT;
    }
    return static_cast<int32_t>(whole);
}

TEST(ScaleRound, AgreesWithTheX87UnitOnAMillionTriples) {
    std::mt19937_64 random(20261222);
    std::uniform_int_distribution<int32_t> value(1, 99999);
    for (int i = 0; i < 1000000; ++i) {
        const int32_t a = value(random);
        const int32_t b = value(random);
        const int32_t c = value(random);
        const int32_t result = ScaleRound(a, b, c);
        // Products reach 99999 * 99999, so some triples overflow, and both sides must then give
        // OUT.
        ASSERT_EQ(result, ScaleRoundOnX87(a, b, c)) << a << "/" << b << "*" << c;
        if (result != OUT) {
            ExpectNearExact(a, b, c, result);
        }
    }
}

TEST(ScaleRound, AgreesWithTheX87UnitOnTiesAndEdges) {
    // Every exact half with small operands, where the two roundings decide.
    for (int32_t b = 2; b <= 64; b += 2) {
        // b runs over even numbers only, because a * c / b can end in one half only if b is even.
        for (int32_t a = 1; a <= 64; ++a) {
            for (int32_t c = -200; c <= 200; ++c) {
                ASSERT_EQ(ScaleRound(a, b, c), ScaleRoundOnX87(a, b, c))
                    << a << "/" << b << "*" << c;
            }
        }
    }
    const int32_t edges[] = {1, 2, 3, 65535, 65536, 99999, 1 << 30, 2147483646, 2147483647};
    for (const int32_t a : edges) {
        for (const int32_t b : edges) {
            for (const int32_t c : edges) {
                ASSERT_EQ(ScaleRound(a, b, c), ScaleRoundOnX87(a, b, c))
                    << a << "/" << b << "*" << c;
                // Negating cannot overflow, as the edges are all positive.
                ASSERT_EQ(ScaleRound(a, b, -c), ScaleRoundOnX87(a, b, -c))
                    << a << "/" << b << "*" << -c;
            }
        }
    }
}
#endif

TEST(ScaleRound, StaysWithinRoundingOfTheExactRational) {
    std::mt19937_64 random(4711);
    std::uniform_int_distribution<int32_t> any(1, std::numeric_limits<int32_t>::max());
    std::uniform_int_distribution<int32_t> factor(std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max());
    for (int i = 0; i < 100000; ++i) {
        // Shifting by 0 to 30 bits spreads the operands over all magnitudes, where a plain draw
        // would be mostly huge. It can leave 0, which max lifts to 1 so that b never divides by
        // zero.
        const int32_t a = std::max(any(random) >> (random() % 31), 1);
        const int32_t b = std::max(any(random) >> (random() % 31), 1);
        const int32_t c = factor(random) >> (random() % 31);
        const int32_t result = ScaleRound(a, b, c);
        if (result != OUT) {
            ExpectNearExact(a, b, c, result);
        }
    }
}

}  // namespace
