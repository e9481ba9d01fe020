// Windows' keyboard messages in the key funnel's terms. A key without text
// of its own comes as a virtual key in WM_KEYDOWN (WM_SYSKEYDOWN with Alt);
// text comes as WM_CHAR, which Windows has already composed from dead keys
// and AltGr, one UTF-16 unit at a time.
#pragma once

#include "screen/key_funnel.h"

namespace win32 {

// The press a virtual key gives: its key symbol (for a letter key, its
// letter, which in every layout is a Latin one), and for a keypad key that
// Num Lock left moving the cursor, the digit it would type. `extended`
// tells the cursor block's keys from the keypad's, and Enter's. A key that
// means nothing by itself gives key_symbol::NONE.
PressedKey ReadKeyDown(unsigned virtualKey, bool extended, bool repeat, const KeyModifiers& held);

// A character that WM_CHAR typed, with the modifiers held.
PressedKey ReadTypedCharacter(char32_t character, const KeyModifiers& held);

// The modifiers in GetKeyboardState's 256 bytes, one per virtual key: a
// key's high bit while it is down, a lock's low bit while it is on.
KeyModifiers ModifiersInKeyboardState(const unsigned char* keyboardState);

// WM_CHAR's units joined into characters: a high surrogate waits for its
// low one; a surrogate out of its pair is no character.
class Utf16Joiner {
  public:
    // The character `unit` completes, or 0.
    char32_t Take(char16_t unit);

  private:
    char16_t high_ = 0;
};

}  // namespace win32
