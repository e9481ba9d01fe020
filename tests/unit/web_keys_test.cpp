// What the browser's `keydown` gives, read into the funnel and polled back
// from the memory window: named keys, the keypad as the browser reads Num
// Lock into `key`, shortcuts by the key's letter on a layout of another
// script, AltGr's characters, and the dead keys the browser keeps to itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/web/key_reading.h"
#include "tests/support/polled_keys.h"

namespace {

using web::ALT_HELD;
using web::CONTROL_HELD;
using web::NUM_LOCK_ON;
using web::REPEATING;
using web::SHIFT_HELD;

struct KeyDownCase {
    const char* name;
    const char* code;
    const char* key;
    int modifiers;
    std::string keyString;  // decimal bytes; empty for none
    bool togglesFullScreen = false;
};

const KeyDownCase KEY_DOWN_CASES[] = {
    {"Enter", "Enter", "Enter", 0, "13"},
    {"keypad Enter", "NumpadEnter", "Enter", NUM_LOCK_ON, "13"},
    {"keypad Enter without Num Lock", "NumpadEnter", "Enter", 0, "13"},
    {"Ctrl+Enter", "Enter", "Enter", CONTROL_HELD, "10"},
    {"Alt+Enter switches", "Enter", "Enter", ALT_HELD, "", true},
    {"Alt+keypad Enter switches", "NumpadEnter", "Enter", ALT_HELD, "", true},
    {"Alt+Enter held switches once", "Enter", "Enter", ALT_HELD | REPEATING, ""},
    {"Backspace", "Backspace", "Backspace", 0, "8"},
    {"Tab", "Tab", "Tab", 0, "9"},
    {"Shift+Tab", "Tab", "Tab", SHIFT_HELD, "255 15"},
    {"Escape", "Escape", "Escape", 0, "27"},
    {"Up", "ArrowUp", "ArrowUp", 0, "255 72"},
    {"Down", "ArrowDown", "ArrowDown", 0, "255 80"},
    {"Left", "ArrowLeft", "ArrowLeft", 0, "255 75"},
    {"Right", "ArrowRight", "ArrowRight", 0, "255 77"},
    {"Home", "Home", "Home", 0, "255 71"},
    {"End", "End", "End", 0, "255 79"},
    {"Page Up", "PageUp", "PageUp", 0, "255 73"},
    {"Page Down", "PageDown", "PageDown", 0, "255 81"},
    {"Insert", "Insert", "Insert", 0, "255 82"},
    {"Delete", "Delete", "Delete", 0, "255 83"},
    {"Ctrl+Delete", "Delete", "Delete", CONTROL_HELD, "255 147"},
    {"F1", "F1", "F1", 0, "255 59"},
    {"F10", "F10", "F10", 0, "255 68"},
    {"Shift+F12", "F12", "F12", SHIFT_HELD, "255 136"},
    {"Alt+F4 is the close request", "F4", "F4", ALT_HELD, "255 107"},
    {"a key the table does not know", "F13", "F13", 0, ""},
    {"a letter types", "KeyQ", "q", 0, "113"},
    {"a capital types", "KeyQ", "Q", SHIFT_HELD, "81"},
    {"a digit types", "Digit7", "7", 0, "55"},
    {"an accented letter in code page 437", "Quote", "\u00E9", 0, "130"},
    {"a character beyond code page 437 types nothing", "KeyE", "\u20AC", 0, ""},
    {"a character beyond the first plane types nothing", "", "\U0001F600", 0, ""},
    {"Ctrl+C", "KeyC", "c", CONTROL_HELD, "3"},
    {"Ctrl+V", "KeyV", "v", CONTROL_HELD, "22"},
    {"Ctrl+Shift+C reads the small letter", "KeyC", "C", CONTROL_HELD | SHIFT_HELD, "3"},
    // The browser's `key` is the layout's letter, the Cyrillic es where a
    // US layout has c.
    {"Ctrl+C on a Cyrillic layout, by the key's place", "KeyC", "\u0441", CONTROL_HELD, "3"},
    {"Ctrl+V on a Greek layout, by the key's place", "KeyV", "\u03C9", CONTROL_HELD, "22"},
    // A Latin layout that moves letters keeps its own letter: AZERTY's
    // Ctrl+A is on the US layout's Q.
    {"Ctrl with a Latin layout's letter reads that letter", "KeyQ", "a", CONTROL_HELD, "1"},
    {"Ctrl with a digit types nothing", "Digit7", "7", CONTROL_HELD, ""},
    // Some systems hand AltGr over as Ctrl with Alt; either way it types.
    {"AltGr's character, as Ctrl and Alt", "KeyQ", "@", CONTROL_HELD | ALT_HELD, "64"},
    {"AltGr's character, with no modifier", "Digit2", "@", 0, "64"},
    {"Alt with a digit types it", "Digit7", "7", ALT_HELD, "55"},
    {"a dead key types nothing", "BracketLeft", "Dead", 0, ""},
    {"a dead key with Shift types nothing", "Equal", "Dead", SHIFT_HELD, ""},
    {"the composed character comes as a key of its own", "", "\u00E8", 0, "138"},
    {"an input method's unnamed key types nothing", "KeyA", "Process", 0, ""},
    // The same key of the keypad types or moves as the browser says in `key`.
    {"keypad 7 with Num Lock types 7", "Numpad7", "7", NUM_LOCK_ON, "55"},
    {"keypad 7 without Num Lock is Home", "Numpad7", "Home", 0, "255 71"},
    {"keypad 8 without Num Lock is Up", "Numpad8", "ArrowUp", 0, "255 72"},
    {"keypad 8 with Ctrl", "Numpad8", "ArrowUp", CONTROL_HELD, "255 141"},
    {"keypad 9 without Num Lock is Page Up", "Numpad9", "PageUp", 0, "255 73"},
    {"keypad 3 without Num Lock is Page Down", "Numpad3", "PageDown", 0, "255 81"},
    {"keypad 0 without Num Lock is Insert", "Numpad0", "Insert", 0, "255 82"},
    {"keypad point without Num Lock is Delete", "NumpadDecimal", "Delete", 0, "255 83"},
    {"keypad point with Num Lock types the point", "NumpadDecimal", ".", NUM_LOCK_ON, "46"},
    // A layout whose keypad has a comma types the comma.
    {"keypad point types the layout's comma", "NumpadDecimal", ",", NUM_LOCK_ON, "44"},
    // With Num Lock on, Shift moves the cursor: `key` says Home, with Shift
    // still held (as on Linux) or already let go (as on Windows).
    {"keypad 7 with Num Lock and Shift held is Home", "Numpad7", "Home", NUM_LOCK_ON | SHIFT_HELD,
     "255 71"},
    {"keypad 7 with Num Lock and Shift let go is Home", "Numpad7", "Home", NUM_LOCK_ON, "255 71"},
    // Without Num Lock, Shift types the digit.
    {"keypad 8 with Shift types 8", "Numpad8", "8", SHIFT_HELD, "56"},
    {"keypad 5 without Num Lock means nothing", "Numpad5", "Clear", 0, ""},
    {"keypad 5 with Num Lock types 5", "Numpad5", "5", NUM_LOCK_ON, "53"},
    {"keypad plus types it", "NumpadAdd", "+", NUM_LOCK_ON, "43"},
    {"Shift alone", "ShiftLeft", "Shift", SHIFT_HELD, ""},
    {"AltGr alone", "AltRight", "AltGraph", 0, ""},
};

using WebKeys = PolledKeysTest;

TEST_F(WebKeys, EachKeyDownGivesWhatItMeans) {
    for (const KeyDownCase& key : KEY_DOWN_CASES) {
        ExpectFed(web::ReadKeyDown(key.code, key.key, key.modifiers, 7), key.keyString,
                  key.togglesFullScreen, key.name);
    }
}

}  // namespace
