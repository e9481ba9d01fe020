#include "screen/win32/key_reading.h"

#include "screen/win32/win32.h"

// winnt.h's access right, which would take the place of the key's name.
#undef DELETE

namespace win32 {

namespace {

struct VirtualKeyRow {
    unsigned virtualKey;
    uint32_t symbol;        // where the key is extended
    uint32_t keypadSymbol;  // where it is not: the keypad's key, or the only one
    char32_t keypadDigit;   // what that keypad key types
};

// The keys of the cursor block share their virtual keys with the keypad's,
// which Num Lock (or Shift with it) has turned into cursor keys: the
// extended flag tells them apart.
constexpr VirtualKeyRow VIRTUAL_KEYS[] = {
    {VK_BACK, key_symbol::BACKSPACE, key_symbol::BACKSPACE, 0},
    {VK_TAB, key_symbol::TAB, key_symbol::TAB, 0},
    {VK_RETURN, key_symbol::KEYPAD_ENTER, key_symbol::RETURN, 0},
    {VK_ESCAPE, key_symbol::ESCAPE, key_symbol::ESCAPE, 0},
    {VK_HOME, key_symbol::HOME, key_symbol::KEYPAD_HOME, U'7'},
    {VK_UP, key_symbol::UP, key_symbol::KEYPAD_UP, U'8'},
    {VK_PRIOR, key_symbol::PAGE_UP, key_symbol::KEYPAD_PAGE_UP, U'9'},
    {VK_LEFT, key_symbol::LEFT, key_symbol::KEYPAD_LEFT, U'4'},
    {VK_RIGHT, key_symbol::RIGHT, key_symbol::KEYPAD_RIGHT, U'6'},
    {VK_END, key_symbol::END, key_symbol::KEYPAD_END, U'1'},
    {VK_DOWN, key_symbol::DOWN, key_symbol::KEYPAD_DOWN, U'2'},
    {VK_NEXT, key_symbol::PAGE_DOWN, key_symbol::KEYPAD_PAGE_DOWN, U'3'},
    {VK_INSERT, key_symbol::INSERT, key_symbol::KEYPAD_INSERT, U'0'},
    {VK_DELETE, key_symbol::DELETE, key_symbol::KEYPAD_DELETE, U'.'},
    // The keypad's 5 without Num Lock moves nothing: no symbol of the table.
    {VK_CLEAR, key_symbol::NONE, key_symbol::NONE, U'5'},
    {VK_F1, key_symbol::F1, key_symbol::F1, 0},
    {VK_F2, key_symbol::F2, key_symbol::F2, 0},
    {VK_F3, key_symbol::F3, key_symbol::F3, 0},
    {VK_F4, key_symbol::F4, key_symbol::F4, 0},
    {VK_F5, key_symbol::F5, key_symbol::F5, 0},
    {VK_F6, key_symbol::F6, key_symbol::F6, 0},
    {VK_F7, key_symbol::F7, key_symbol::F7, 0},
    {VK_F8, key_symbol::F8, key_symbol::F8, 0},
    {VK_F9, key_symbol::F9, key_symbol::F9, 0},
    {VK_F10, key_symbol::F10, key_symbol::F10, 0},
    {VK_F11, key_symbol::F11, key_symbol::F11, 0},
    {VK_F12, key_symbol::F12, key_symbol::F12, 0},
};

}  // namespace

PressedKey ReadKeyDown(unsigned virtualKey, bool extended, bool repeat, const KeyModifiers& held) {
    PressedKey press;
    press.groupCount = 1;
    press.modifiers = held;
    press.repeat = repeat;
    if (virtualKey >= 'A' && virtualKey <= 'Z') {
        const char letter = static_cast<char>(virtualKey - 'A' + 'a');
        press.groups[0] = {static_cast<uint32_t>(letter), static_cast<char32_t>(letter)};
        press.usLetter = letter;
        return press;
    }
    for (const VirtualKeyRow& row : VIRTUAL_KEYS) {
        if (row.virtualKey != virtualKey) {
            continue;
        }
        press.groups[0].symbol = extended ? row.symbol : row.keypadSymbol;
        if (extended || row.keypadDigit == 0) {
            return press;
        }
        // With Num Lock on, Windows hands a keypad key over as a cursor key
        // only with Shift held, and lets Shift go before it does.
        press.modifiers.shift = held.shift || held.numLock;
        if (held.numLock != press.modifiers.shift) {
            press.typed = {key_symbol::NONE, row.keypadDigit};
        }
        return press;
    }
    return press;
}

PressedKey ReadTypedCharacter(char32_t character, const KeyModifiers& held) {
    PressedKey press;
    press.groupCount = 1;
    press.groups[0] = {key_symbol::NONE, character};
    press.typed = {key_symbol::NONE, character};
    press.modifiers = held;
    return press;
}

KeyModifiers ModifiersInKeyboardState(const unsigned char* keyboardState) {
    constexpr unsigned char DOWN = 0x80;
    constexpr unsigned char ON = 0x01;
    KeyModifiers held;
    held.shift = (keyboardState[VK_SHIFT] & DOWN) != 0;
    held.control = (keyboardState[VK_CONTROL] & DOWN) != 0;
    held.alt = (keyboardState[VK_MENU] & DOWN) != 0;
    held.numLock = (keyboardState[VK_NUMLOCK] & ON) != 0;
    return held;
}

char32_t Utf16Joiner::Take(char16_t unit) {
    const char16_t high = high_;
    high_ = 0;
    if (unit >= 0xD800 && unit < 0xDC00) {
        high_ = unit;
        return 0;
    }
    if (unit >= 0xDC00 && unit < 0xE000) {
        return high == 0 ? 0 : 0x10000 + ((char32_t{high} - 0xD800) << 10) + (unit - 0xDC00);
    }
    return unit;
}

}  // namespace win32
