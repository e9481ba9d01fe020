// Where a key sits on the keyboard, as the Linux kernel numbers the keys
// (xkb's key codes are those plus 8), whatever layout is in effect.
#pragma once

#include <cstdint>

// The small letter the key with xkb key code `keycode` gives on a US
// layout; 0 where that is no letter.
char UsLetterOfKey(uint32_t keycode);
