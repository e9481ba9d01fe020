// The floating-point state the runtime sets at start, read from the units
// themselves after a start that left each choice wrong.
#include <gtest/gtest.h>

#include <cfenv>
#include <cfloat>

#include "screen/screen.h"

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace {

#if defined(__x86_64__) || defined(__i386__)
// The x87 control word's precision, rounding and exception-mask fields.
constexpr unsigned short X87_FIELDS = 0x0F3F;
constexpr unsigned short X87_EXTENDED_NEAREST_MASKED = 0x033F;
constexpr unsigned short X87_SINGLE_TOWARD_ZERO_MASKED = 0x0C3F;

unsigned short X87ControlWord() {
    unsigned short word = 0;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    return word;
}

void LoadX87ControlWord(unsigned short word) {
    __asm__ volatile("fldcw %0" : : "m"(word));
}
#endif

TEST(InitRuntime, SetsTheFloatingPointUnitsForExtendedRoundToNearest) {
    std::fesetround(FE_UPWARD);
#if defined(__x86_64__) || defined(__i386__)
    // Exceptions stay masked here: flags left by earlier tests would trap at once.
    LoadX87ControlWord(X87_SINGLE_TOWARD_ZERO_MASKED);
    _mm_setcsr(_MM_ROUND_UP | _MM_MASK_MASK);
#endif
    InitRuntime(0, nullptr);
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
#if defined(__x86_64__) || defined(__i386__)
    EXPECT_EQ(X87ControlWord() & X87_FIELDS, X87_EXTENDED_NEAREST_MASKED);
    EXPECT_EQ(_mm_getcsr() & (_MM_ROUND_MASK | _MM_MASK_MASK), _MM_ROUND_NEAREST | _MM_MASK_MASK);
#endif
    // What the words mean to the arithmetic: a long double keeps its last
    // bit, and a quarter of a unit rounds away in either type.
    volatile long double one = 1;
    volatile long double epsilon = LDBL_EPSILON;
    EXPECT_EQ(one + epsilon - one, epsilon);
    EXPECT_EQ(one + epsilon / 4, one);
    volatile double oneDouble = 1;
    volatile double epsilonDouble = DBL_EPSILON;
    EXPECT_EQ(oneDouble + epsilonDouble / 4, oneDouble);
}

}  // namespace
