// What Windows' keyboard messages give, read into the funnel and polled
// back from the memory window: the virtual keys Wine's X11 driver never
// sends as a keyboard of another layout would, the keypad in each Num Lock
// and Shift state, and WM_CHAR's surrogate pairs.
#include "screen/win32/key_reading.h"
#include "tests/support/polled_keys.h"

// After the key table, whose DELETE it would define away.
// clang-format off
#include <windows.h>
// clang-format on

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

KeyModifiers Held(bool shift, bool control, bool alt, bool numLock) {
    KeyModifiers held;
    held.shift = shift;
    held.control = control;
    held.alt = alt;
    held.numLock = numLock;
    return held;
}

const KeyModifiers NO_MODIFIERS = Held(false, false, false, false);
const KeyModifiers SHIFT = Held(true, false, false, false);
const KeyModifiers CONTROL = Held(false, true, false, false);
const KeyModifiers ALT = Held(false, false, true, false);
const KeyModifiers ALT_GR = Held(false, true, true, false);
const KeyModifiers NUM_LOCK = Held(false, false, false, true);
const KeyModifiers NUM_LOCK_SHIFT = Held(true, false, false, true);

struct KeyDownCase {
    const char* name;
    unsigned virtualKey;
    bool extended;
    KeyModifiers held;
    std::string keyString;  // decimal bytes; empty for none
    bool togglesFullScreen = false;
};

const KeyDownCase KEY_DOWN_CASES[] = {
    {"Enter", VK_RETURN, false, NO_MODIFIERS, "13"},
    {"keypad Enter", VK_RETURN, true, NO_MODIFIERS, "13"},
    {"Ctrl+Enter", VK_RETURN, false, CONTROL, "10"},
    {"Alt+Enter switches", VK_RETURN, false, ALT, "", true},
    {"Alt+keypad Enter switches", VK_RETURN, true, ALT, "", true},
    {"Backspace", VK_BACK, false, NO_MODIFIERS, "8"},
    {"Tab", VK_TAB, false, NO_MODIFIERS, "9"},
    {"Shift+Tab", VK_TAB, false, SHIFT, "255 15"},
    {"Escape", VK_ESCAPE, false, NO_MODIFIERS, "27"},
    {"Up", VK_UP, true, NO_MODIFIERS, "255 72"},
    {"Down", VK_DOWN, true, NO_MODIFIERS, "255 80"},
    {"Left", VK_LEFT, true, NO_MODIFIERS, "255 75"},
    {"Right", VK_RIGHT, true, NO_MODIFIERS, "255 77"},
    {"Home", VK_HOME, true, NO_MODIFIERS, "255 71"},
    {"End", VK_END, true, NO_MODIFIERS, "255 79"},
    {"Page Up", VK_PRIOR, true, NO_MODIFIERS, "255 73"},
    {"Page Down", VK_NEXT, true, NO_MODIFIERS, "255 81"},
    {"Insert", VK_INSERT, true, NO_MODIFIERS, "255 82"},
    {"Delete", VK_DELETE, true, NO_MODIFIERS, "255 83"},
    {"Ctrl+Delete", VK_DELETE, true, CONTROL, "255 147"},
    {"F1", VK_F1, false, NO_MODIFIERS, "255 59"},
    {"F10", VK_F10, false, NO_MODIFIERS, "255 68"},
    {"Shift+F12", VK_F12, false, SHIFT, "255 136"},
    {"Alt+F4 is the close request", VK_F4, false, ALT, "255 107"},
    {"Ctrl+C by the key's letter", 'C', false, CONTROL, "3"},
    {"Ctrl+V", 'V', false, CONTROL, "22"},
    {"a letter alone waits for its WM_CHAR", 'Q', false, NO_MODIFIERS, ""},
    {"AltGr with a letter waits for its WM_CHAR", 'Q', false, ALT_GR, ""},
    {"a digit alone waits for its WM_CHAR", '7', false, NO_MODIFIERS, ""},
    {"keypad 7 with Num Lock waits for its WM_CHAR", VK_NUMPAD7, false, NUM_LOCK, ""},
    // Without Num Lock the keypad comes as cursor keys, but not extended.
    {"keypad 7 without Num Lock is Home", VK_HOME, false, NO_MODIFIERS, "255 71"},
    {"keypad 8 without Num Lock is Up", VK_UP, false, NO_MODIFIERS, "255 72"},
    {"keypad 8 with Ctrl", VK_UP, false, CONTROL, "255 141"},
    {"keypad 0 without Num Lock is Insert", VK_INSERT, false, NO_MODIFIERS, "255 82"},
    {"keypad point without Num Lock is Delete", VK_DELETE, false, NO_MODIFIERS, "255 83"},
    // Windows hands Shift over with the key, and types no character.
    {"keypad 8 with Shift types 8", VK_UP, false, SHIFT, "56"},
    {"keypad point with Shift types the point", VK_DELETE, false, SHIFT, "46"},
    {"keypad 5 with Shift types 5", VK_CLEAR, false, SHIFT, "53"},
    {"keypad 5 alone means nothing", VK_CLEAR, false, NO_MODIFIERS, ""},
    // With Num Lock on, a keypad key comes as a cursor key only with Shift,
    // which Windows has let go by then.
    {"keypad 8 with Num Lock and Shift is Up", VK_UP, false, NUM_LOCK, "255 72"},
    {"keypad 8 with Num Lock and Shift still held is Up", VK_UP, false, NUM_LOCK_SHIFT, "255 72"},
    {"keypad 5 with Num Lock and Shift means nothing", VK_CLEAR, false, NUM_LOCK, ""},
    {"Shift alone", VK_SHIFT, false, SHIFT, ""},
};

using Win32Keys = PolledKeysTest;

TEST_F(Win32Keys, EachVirtualKeyGivesWhatItMeans) {
    for (const KeyDownCase& key : KEY_DOWN_CASES) {
        ExpectFed(win32::ReadKeyDown(key.virtualKey, key.extended, false, key.held), key.keyString,
                  key.togglesFullScreen, key.name);
    }
}

TEST_F(Win32Keys, AltEnterHeldSwitchesOnce) {
    const PressedKey held = win32::ReadKeyDown(VK_RETURN, false, true, ALT);
    EXPECT_EQ(FeedKeyPress(*MemoryWindow().window, held, nullptr), KeyAction::Nothing);
}

struct CharacterCase {
    const char* name;
    KeyModifiers held;
    std::u16string units;
    std::vector<std::string> keyStrings;
};

const CharacterCase CHARACTER_CASES[] = {
    {"a letter", NO_MODIFIERS, u"q", {"113"}},
    {"a capital", SHIFT, u"Q", {"81"}},
    {"AltGr's character", ALT_GR, u"@", {"64"}},
    {"Alt with a letter types it", ALT, u"7", {"55"}},
    {"Ctrl with a character types nothing", CONTROL, u"7", {}},
    {"a dead key's result", NO_MODIFIERS, u"\u00E9", {"130"}},
    {"a pair of surrogates is one character, none in code page 437",
     NO_MODIFIERS,
     u"\U0001F600"
     u"7",
     {"55"}},
    {"a low surrogate alone is none",
     NO_MODIFIERS,
     u"\xDC00"
     u"7",
     {"55"}},
    {"a high surrogate before a plain unit is none, and the unit types",
     NO_MODIFIERS,
     u"\xD83D"
     u"7",
     {"55"}},
};

TEST_F(Win32Keys, EachCharacterTypesItself) {
    for (const CharacterCase& typed : CHARACTER_CASES) {
        win32::Utf16Joiner joiner;
        for (const char16_t unit : typed.units) {
            if (const char32_t character = joiner.Take(unit)) {
                FeedKeyPress(*MemoryWindow().window,
                             win32::ReadTypedCharacter(character, typed.held), nullptr);
            }
        }
        EXPECT_EQ(Polled(), typed.keyStrings) << typed.name;
    }
}

struct KeyboardStateCase {
    const char* name;
    unsigned virtualKey;
    unsigned char state;
    KeyModifiers held;
};

// A modifier counts while down, whatever its toggle; Num Lock while on,
// whether or not it is down.
const KeyboardStateCase KEYBOARD_STATE_CASES[] = {
    {"Shift down", VK_SHIFT, 0x80, SHIFT},
    {"Shift down and toggled", VK_SHIFT, 0x81, SHIFT},
    {"Shift only toggled", VK_SHIFT, 0x01, NO_MODIFIERS},
    {"Ctrl down", VK_CONTROL, 0x80, CONTROL},
    {"Alt down", VK_MENU, 0x80, ALT},
    {"Num Lock on", VK_NUMLOCK, 0x01, NUM_LOCK},
    {"Num Lock on while held", VK_NUMLOCK, 0x81, NUM_LOCK},
    {"Num Lock held while off", VK_NUMLOCK, 0x80, NO_MODIFIERS},
    {"the left Shift's own byte alone", VK_LSHIFT, 0x80, NO_MODIFIERS},
};

TEST(Win32KeyboardState, GivesTheModifiersHeld) {
    for (const KeyboardStateCase& key : KEYBOARD_STATE_CASES) {
        unsigned char state[256] = {};
        state[key.virtualKey] = key.state;
        const KeyModifiers held = win32::ModifiersInKeyboardState(state);
        EXPECT_EQ(held.shift, key.held.shift) << key.name;
        EXPECT_EQ(held.control, key.held.control) << key.name;
        EXPECT_EQ(held.alt, key.held.alt) << key.name;
        EXPECT_EQ(held.numLock, key.held.numLock) << key.name;
    }
}

TEST(Utf16Joiner, JoinsAPairIntoItsCharacter) {
    win32::Utf16Joiner joiner;
    EXPECT_EQ(joiner.Take(0xD83D), U'\0');
    EXPECT_EQ(joiner.Take(0xDE00), U'\U0001F600');
    EXPECT_EQ(joiner.Take(0xDBFF), U'\0');
    EXPECT_EQ(joiner.Take(0xDFFF), U'\U0010FFFF');
}

}  // namespace
