// When a wait of the loop's pass ends. A timer that ends late (Wine's ends
// at its server's next whole millisecond) would otherwise lengthen every
// pass by its lateness, and with it the time from a key to its pixels.
#pragma once

// The end of a wait of `length` asked at `now`: a whole length after the
// previous wait was due to end, while that still lies ahead, so that the
// passes keep their cadence; else a whole length from now, after work or a
// stall that took longer than a pass. Times in nanoseconds of one clock.
long long NextWaitEnd(long long previousEnd, long long now, long long length);
