// Keys as the browser names them, in the key funnel's terms: `key`, what the
// press means on the user's layout (a character, or a name such as "Enter"),
// and `code`, where the key sits. The browser composes dead keys and input
// methods itself, so the funnel gets no composer; a dead key comes as the
// name "Dead", which means nothing here.
#pragma once

#include <string>

#include "screen/key_funnel.h"

namespace web {

// The modifier bits the page hands over with a key; they agree with page.js.
constexpr int SHIFT_HELD = 1;
constexpr int CONTROL_HELD = 2;
constexpr int ALT_HELD = 4;
constexpr int NUM_LOCK_ON = 8;
constexpr int REPEATING = 16;

// The press a `keydown` gives, with the page's modifier bits and stamp.
PressedKey ReadKeyDown(const std::string& code, const std::string& key, int modifiers,
                       unsigned long stamp);

}  // namespace web
