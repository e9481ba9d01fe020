// When a wait of the loop's pass ends. A timer that ends late (Wine's ends
// at its server's next whole millisecond) would otherwise lengthen every
// pass by its lateness, and with it the time from a key to its pixels.
#pragma once

// The end of a wait of `length` asked at `now`, `passEnd` holding when the
// last pass's wait was due to end: a whole length after that, while it still
// lies ahead, so that the passes keep their cadence; else a whole length from
// now, after work or a stall that took longer than a pass. A poll (no length)
// ends now and leaves the cadence as it was. Nanoseconds of one clock.
long long NextWaitEnd(long long& passEnd, long long now, long long length);
