/*
 * Runs the program against a window held in memory and checks its start-up state, the sleep in
 * each pass, the floating-point modes InitRuntime sets, and which keys end the process. Tests that
 * end the process use GoogleTest's death tests, where the exit happens in a child process and the
 * test itself goes on.
 */
#include <cfenv>

#include "calculator_fixture.h"
#include "screen/screen.h"

#if defined(__x86_64__) || defined(__i386__)
#include <fpu_control.h>
#include <xmmintrin.h>
#endif

namespace {

using ProgramTest = CalculatorTest;

TEST_F(ProgramTest, StartsWithItsTitleAndOneWindow) {
    // Without the reset, the fixture's own start could count towards the openings checked below.
    ResetMemoryWindow();
    StartUp();
    EXPECT_EQ(MemoryWindow().opened, 1);
    // E2 80 99 is the curly apostrophe in UTF-8; the s after it is no hexadecimal digit, so it
    // ends the escape.
    EXPECT_EQ(MemoryWindow().window->title, "Oru\xE2\x80\x99s Kestrum");
    EXPECT_EQ(MemoryWindow().window->framebuffer.width, 320);
    EXPECT_EQ(MemoryWindow().window->framebuffer.height, 240);
    EXPECT_EQ(activeField, FIELD_WIDTH);
}

TEST_F(ProgramTest, EachPassSleepsTenMilliseconds) {
    for (int i = 0; i < 5; ++i) {
        Pass();
    }
    EXPECT_EQ(MemoryWindow().sleptMilliseconds, 50);
}

TEST(InitRuntime, SetsTheFloatingPointUnitForExtendedRoundToNearest) {
    // Wrong modes are set first, or the defaults would pass even if InitRuntime did nothing.
    std::fesetround(FE_UPWARD);
#if defined(__x86_64__) || defined(__i386__)
    // Exceptions stay masked here: flags left by earlier tests would trap at once.
    fpu_control_t control = _FPU_SINGLE | _FPU_RC_ZERO | 0x3F;
    _FPU_SETCW(control);
    // SSE keeps its rounding mode in a register of its own, so both units have to be spoiled and
    // checked.
    _mm_setcsr(_MM_ROUND_UP | _MM_MASK_MASK);
#endif
    InitRuntime(0, nullptr);
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
#if defined(__x86_64__) || defined(__i386__)
    _FPU_GETCW(control);
    // The mask keeps the exception masks, precision and rounding bits and drops the rest of the
    // control word.
    EXPECT_EQ(control & 0x0F3F, _FPU_EXTENDED | _FPU_RC_NEAREST | 0x3F);
    EXPECT_EQ(_mm_getcsr() & (_MM_ROUND_MASK | _MM_MASK_MASK), _MM_ROUND_NEAREST | _MM_MASK_MASK);
#endif
}

using ProgramDeathTest = CalculatorTest;

TEST_F(ProgramDeathTest, QuitKeysEndWithStatusZeroWhateverWasTyped) {
    for (const std::string& key : {std::string("q"), std::string("Q"), std::string(CLOSE_KEY)}) {
        EXPECT_EXIT(
            {
                Select(FIELD_RATIO_H);
                Type("12");
                TypeKey(key);
                Pass();
            },
            ::testing::ExitedWithCode(0), "")
            << static_cast<int>(key[0]);
    }
}

// A check of the last byte alone would take FF q for q, and one that folded Ctrl+Q, byte 11
// hexadecimal, into its letter would quit as well.
TEST_F(ProgramDeathTest, LookalikesOfQuitKeysAreNotQuitKeys) {
    // Reaching the exit with status 3 shows that no key ended the program.
    EXPECT_EXIT(
        {
            for (const std::string& key : {std::string("k"),
                                           std::string("\xFF"
                                                       "q",
                                                       2),
                                           std::string("\xFF"
                                                       "K",
                                                       2),
                                           std::string("\x11")}) {
                Key(key);
            }
            std::exit(3);
        },
        ::testing::ExitedWithCode(3), "");
}

}  // namespace
