// What a key press means to the program, for every backend: one table from
// the key (named by its symbol at the keyboard's first level) and the
// modifiers held to a key string, a switch to or from full screen, or the
// text the key types.
#pragma once

#include <cstdint>
#include <string>

// The symbols keys are named by: the numbers X11 and xkb give them, so that
// the Linux backends hand theirs on as they are, and another window system
// names its keys by these.
namespace key_symbol {
constexpr uint32_t NONE = 0;
constexpr uint32_t LETTER_A = 0x61;  // the small letters a to z are their ASCII codes
constexpr uint32_t LETTER_Z = 0x7A;
constexpr uint32_t BACKSPACE = 0xFF08;
constexpr uint32_t TAB = 0xFF09;
constexpr uint32_t RETURN = 0xFF0D;
constexpr uint32_t ESCAPE = 0xFF1B;
constexpr uint32_t HOME = 0xFF50;
constexpr uint32_t LEFT = 0xFF51;
constexpr uint32_t UP = 0xFF52;
constexpr uint32_t RIGHT = 0xFF53;
constexpr uint32_t DOWN = 0xFF54;
constexpr uint32_t PAGE_UP = 0xFF55;
constexpr uint32_t PAGE_DOWN = 0xFF56;
constexpr uint32_t END = 0xFF57;
constexpr uint32_t INSERT = 0xFF63;
constexpr uint32_t KEYPAD_ENTER = 0xFF8D;
constexpr uint32_t KEYPAD_HOME = 0xFF95;
constexpr uint32_t KEYPAD_LEFT = 0xFF96;
constexpr uint32_t KEYPAD_UP = 0xFF97;
constexpr uint32_t KEYPAD_RIGHT = 0xFF98;
constexpr uint32_t KEYPAD_DOWN = 0xFF99;
constexpr uint32_t KEYPAD_PAGE_UP = 0xFF9A;
constexpr uint32_t KEYPAD_PAGE_DOWN = 0xFF9B;
constexpr uint32_t KEYPAD_END = 0xFF9C;
constexpr uint32_t KEYPAD_INSERT = 0xFF9E;
constexpr uint32_t KEYPAD_DELETE = 0xFF9F;
constexpr uint32_t F1 = 0xFFBE;
constexpr uint32_t F2 = 0xFFBF;
constexpr uint32_t F3 = 0xFFC0;
constexpr uint32_t F4 = 0xFFC1;
constexpr uint32_t F5 = 0xFFC2;
constexpr uint32_t F6 = 0xFFC3;
constexpr uint32_t F7 = 0xFFC4;
constexpr uint32_t F8 = 0xFFC5;
constexpr uint32_t F9 = 0xFFC6;
constexpr uint32_t F10 = 0xFFC7;
constexpr uint32_t F11 = 0xFFC8;
constexpr uint32_t F12 = 0xFFC9;
constexpr uint32_t DELETE = 0xFFFF;
}  // namespace key_symbol

struct KeyModifiers {
    bool shift = false;
    bool control = false;
    bool alt = false;
    bool numLock = false;
};

enum class KeyMeaning {
    Text,              // the key gives whatever text it types, if any
    KeyString,         // the key gives `keyString` and no text
    ToggleFullScreen,  // Alt+Enter
};

struct KeyTranslation {
    KeyMeaning meaning = KeyMeaning::Text;
    std::string keyString;
};

KeyTranslation TranslateKey(uint32_t baseSymbol, const KeyModifiers& modifiers);
