#include "screen/pass_cadence.h"

#include <gtest/gtest.h>

namespace {

constexpr long long PASS = 10'000'000;  // 10 ms

// A wait ends a pass after the last one was due, however late that one
// ended, as long as the new end still lies ahead; else a pass from now.
TEST(PassCadence, LateTimersShortenTheNextWaitNotEveryPass) {
    struct Case {
        const char* what;
        long long passEnd;
        long long now;
        long long end;
    };
    const Case cases[] = {
        {"the first wait", 0, 5 * PASS, 6 * PASS},
        {"on time", 5 * PASS, 5 * PASS, 6 * PASS},
        {"the timer 0.6 ms late", 5 * PASS, 5 * PASS + 600'000, 6 * PASS},
        {"work of 9.9 ms after it", 5 * PASS, 5 * PASS + 9'900'000, 6 * PASS},
        {"a pass late: no catching up", 5 * PASS, 6 * PASS, 7 * PASS},
        {"a stall of a second", 5 * PASS, 105 * PASS + 1, 106 * PASS + 1},
    };
    for (const Case& c : cases) {
        long long passEnd = c.passEnd;
        EXPECT_EQ(NextWaitEnd(passEnd, c.now, PASS), c.end) << c.what;
        EXPECT_EQ(passEnd, c.end) << c.what;
    }
}

// A hundred passes whose timer ends 0.6 ms late each time, each followed by
// the poll for the key, still take a second.
TEST(PassCadence, PassesWithAPollInEachKeepTheirLength) {
    long long passEnd = 0;
    long long now = 0;
    for (int pass = 0; pass < 100; ++pass) {
        now = NextWaitEnd(passEnd, now, PASS) + 600'000;
        EXPECT_EQ(NextWaitEnd(passEnd, now, 0), now) << "a poll waits for nothing";
    }
    EXPECT_EQ(passEnd, 100 * PASS);
}

}  // namespace
