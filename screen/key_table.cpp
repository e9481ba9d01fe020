#include "key_table.h"

#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon.h>

namespace {

// A table value from EXTENDED up stands for the key string 255 and the PC
// extended key code (value - EXTENDED); below it, for that one byte.
constexpr int EXTENDED = 256;
constexpr int TEXT = 0;  // the key's text, if it types any
constexpr int TOGGLE_FULL_SCREEN = -1;

constexpr int Extended(int code) {
    return EXTENDED + code;
}

struct KeyRow {
    uint32_t keysym;
    int plain;
    int shift;
    int control;
    int alt;
    // A keypad key that moves the cursor only while Num Lock and Shift are
    // both off or both on; otherwise it types its digit.
    bool keypad = false;
};

// Every key string that does not come from typed text. None of these keys
// types text, except as noted, so one press gives one key string, either
// from here or from its text, never both.
constexpr KeyRow KEY_TABLE[] = {
    {XKB_KEY_Return, 13, 13, 10, TOGGLE_FULL_SCREEN},
    {XKB_KEY_KP_Enter, 13, 13, 10, TOGGLE_FULL_SCREEN},
    {XKB_KEY_BackSpace, 8, 8, 127, Extended(14)},
    {XKB_KEY_Tab, 9, Extended(15), Extended(148), Extended(165)},
    {XKB_KEY_Escape, 27, 27, 27, Extended(1)},
    {XKB_KEY_Home, Extended(71), Extended(71), Extended(119), Extended(151)},
    {XKB_KEY_Up, Extended(72), Extended(72), Extended(141), Extended(152)},
    {XKB_KEY_Prior, Extended(73), Extended(73), Extended(132), Extended(153)},
    {XKB_KEY_Left, Extended(75), Extended(75), Extended(115), Extended(155)},
    {XKB_KEY_Right, Extended(77), Extended(77), Extended(116), Extended(157)},
    {XKB_KEY_End, Extended(79), Extended(79), Extended(117), Extended(159)},
    {XKB_KEY_Down, Extended(80), Extended(80), Extended(145), Extended(160)},
    {XKB_KEY_Next, Extended(81), Extended(81), Extended(118), Extended(161)},
    {XKB_KEY_Insert, Extended(82), Extended(82), Extended(146), Extended(162)},
    {XKB_KEY_Delete, Extended(83), Extended(83), Extended(147), Extended(163)},
    {XKB_KEY_KP_Home, Extended(71), Extended(71), Extended(119), TEXT, true},
    {XKB_KEY_KP_Up, Extended(72), Extended(72), Extended(141), TEXT, true},
    {XKB_KEY_KP_Prior, Extended(73), Extended(73), Extended(132), TEXT, true},
    {XKB_KEY_KP_Left, Extended(75), Extended(75), Extended(115), TEXT, true},
    {XKB_KEY_KP_Right, Extended(77), Extended(77), Extended(116), TEXT, true},
    {XKB_KEY_KP_End, Extended(79), Extended(79), Extended(117), TEXT, true},
    {XKB_KEY_KP_Down, Extended(80), Extended(80), Extended(145), TEXT, true},
    {XKB_KEY_KP_Next, Extended(81), Extended(81), Extended(118), TEXT, true},
    {XKB_KEY_KP_Insert, Extended(82), Extended(82), Extended(146), TEXT, true},
    {XKB_KEY_KP_Delete, Extended(83), Extended(83), Extended(147), TEXT, true},
    {XKB_KEY_F1, Extended(59), Extended(84), Extended(94), Extended(104)},
    {XKB_KEY_F2, Extended(60), Extended(85), Extended(95), Extended(105)},
    {XKB_KEY_F3, Extended(61), Extended(86), Extended(96), Extended(106)},
    {XKB_KEY_F4, Extended(62), Extended(87), Extended(97), Extended(107)},
    {XKB_KEY_F5, Extended(63), Extended(88), Extended(98), Extended(108)},
    {XKB_KEY_F6, Extended(64), Extended(89), Extended(99), Extended(109)},
    {XKB_KEY_F7, Extended(65), Extended(90), Extended(100), Extended(110)},
    {XKB_KEY_F8, Extended(66), Extended(91), Extended(101), Extended(111)},
    {XKB_KEY_F9, Extended(67), Extended(92), Extended(102), Extended(112)},
    {XKB_KEY_F10, Extended(68), Extended(93), Extended(103), Extended(113)},
    {XKB_KEY_F11, Extended(133), Extended(135), Extended(137), Extended(139)},
    {XKB_KEY_F12, Extended(134), Extended(136), Extended(138), Extended(140)},
};

// Ctrl+A to Ctrl+Z give bytes 1 to 26; otherwise letters type their text.
constexpr uint32_t FIRST_LETTER = XKB_KEY_a;
constexpr uint32_t LAST_LETTER = XKB_KEY_z;

// Basic Latin to Latin Extended-B, and Latin Extended Additional; a keysym
// without a character (a function key, a dead key) is no other script.
bool IsLatinOrNoCharacter(uint32_t keysym) {
    const uint32_t character = xkb_keysym_to_utf32(keysym);
    return character < 0x250 || (character >= 0x1E00 && character < 0x1F00);
}

KeyTranslation FromValue(int value) {
    KeyTranslation translation;
    if (value == TOGGLE_FULL_SCREEN) {
        translation.meaning = KeyMeaning::ToggleFullScreen;
    } else if (value >= EXTENDED) {
        translation.meaning = KeyMeaning::KeyString;
        translation.keyString = {'\xFF', static_cast<char>(value - EXTENDED)};
    } else if (value != TEXT) {
        translation.meaning = KeyMeaning::KeyString;
        translation.keyString = std::string(1, static_cast<char>(value));
    }
    return translation;
}

}  // namespace

KeyTranslation TranslateKey(uint32_t baseKeysym, const KeyModifiers& modifiers) {
    if (baseKeysym >= FIRST_LETTER && baseKeysym <= LAST_LETTER) {
        const bool control = modifiers.control && !modifiers.alt;
        return FromValue(control ? static_cast<int>(baseKeysym - FIRST_LETTER + 1) : TEXT);
    }
    for (const KeyRow& row : KEY_TABLE) {
        if (row.keysym != baseKeysym) {
            continue;
        }
        if (row.keypad && modifiers.numLock != modifiers.shift) {
            return FromValue(TEXT);
        }
        return FromValue(modifiers.alt       ? row.alt
                         : modifiers.control ? row.control
                         : modifiers.shift   ? row.shift
                                             : row.plain);
    }
    return FromValue(TEXT);
}

uint32_t ShortcutKeysym(uint32_t activeKeysym, const std::vector<uint32_t>& groupKeysyms) {
    if (IsLatinOrNoCharacter(activeKeysym)) {
        return activeKeysym;
    }
    for (const uint32_t keysym : groupKeysyms) {
        const uint32_t lower = xkb_keysym_to_lower(keysym);
        if (lower >= FIRST_LETTER && lower <= LAST_LETTER) {
            return lower;
        }
    }
    return activeKeysym;
}
