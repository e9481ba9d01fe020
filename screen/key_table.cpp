#include "key_table.h"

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
    uint32_t symbol;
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
    {key_symbol::RETURN, 13, 13, 10, TOGGLE_FULL_SCREEN},
    {key_symbol::KEYPAD_ENTER, 13, 13, 10, TOGGLE_FULL_SCREEN},
    {key_symbol::BACKSPACE, 8, 8, 127, Extended(14)},
    {key_symbol::TAB, 9, Extended(15), Extended(148), Extended(165)},
    {key_symbol::ESCAPE, 27, 27, 27, Extended(1)},
    {key_symbol::HOME, Extended(71), Extended(71), Extended(119), Extended(151)},
    {key_symbol::UP, Extended(72), Extended(72), Extended(141), Extended(152)},
    {key_symbol::PAGE_UP, Extended(73), Extended(73), Extended(132), Extended(153)},
    {key_symbol::LEFT, Extended(75), Extended(75), Extended(115), Extended(155)},
    {key_symbol::RIGHT, Extended(77), Extended(77), Extended(116), Extended(157)},
    {key_symbol::END, Extended(79), Extended(79), Extended(117), Extended(159)},
    {key_symbol::DOWN, Extended(80), Extended(80), Extended(145), Extended(160)},
    {key_symbol::PAGE_DOWN, Extended(81), Extended(81), Extended(118), Extended(161)},
    {key_symbol::INSERT, Extended(82), Extended(82), Extended(146), Extended(162)},
    {key_symbol::DELETE, Extended(83), Extended(83), Extended(147), Extended(163)},
    {key_symbol::KEYPAD_HOME, Extended(71), Extended(71), Extended(119), TEXT, true},
    {key_symbol::KEYPAD_UP, Extended(72), Extended(72), Extended(141), TEXT, true},
    {key_symbol::KEYPAD_PAGE_UP, Extended(73), Extended(73), Extended(132), TEXT, true},
    {key_symbol::KEYPAD_LEFT, Extended(75), Extended(75), Extended(115), TEXT, true},
    {key_symbol::KEYPAD_RIGHT, Extended(77), Extended(77), Extended(116), TEXT, true},
    {key_symbol::KEYPAD_END, Extended(79), Extended(79), Extended(117), TEXT, true},
    {key_symbol::KEYPAD_DOWN, Extended(80), Extended(80), Extended(145), TEXT, true},
    {key_symbol::KEYPAD_PAGE_DOWN, Extended(81), Extended(81), Extended(118), TEXT, true},
    {key_symbol::KEYPAD_INSERT, Extended(82), Extended(82), Extended(146), TEXT, true},
    {key_symbol::KEYPAD_DELETE, Extended(83), Extended(83), Extended(147), TEXT, true},
    {key_symbol::F1, Extended(59), Extended(84), Extended(94), Extended(104)},
    {key_symbol::F2, Extended(60), Extended(85), Extended(95), Extended(105)},
    {key_symbol::F3, Extended(61), Extended(86), Extended(96), Extended(106)},
    {key_symbol::F4, Extended(62), Extended(87), Extended(97), Extended(107)},
    {key_symbol::F5, Extended(63), Extended(88), Extended(98), Extended(108)},
    {key_symbol::F6, Extended(64), Extended(89), Extended(99), Extended(109)},
    {key_symbol::F7, Extended(65), Extended(90), Extended(100), Extended(110)},
    {key_symbol::F8, Extended(66), Extended(91), Extended(101), Extended(111)},
    {key_symbol::F9, Extended(67), Extended(92), Extended(102), Extended(112)},
    {key_symbol::F10, Extended(68), Extended(93), Extended(103), Extended(113)},
    {key_symbol::F11, Extended(133), Extended(135), Extended(137), Extended(139)},
    {key_symbol::F12, Extended(134), Extended(136), Extended(138), Extended(140)},
};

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

// Ctrl+A to Ctrl+Z give bytes 1 to 26; otherwise letters type their text.
KeyTranslation TranslateKey(uint32_t baseSymbol, const KeyModifiers& modifiers) {
    if (baseSymbol >= key_symbol::LETTER_A && baseSymbol <= key_symbol::LETTER_Z) {
        const bool control = modifiers.control && !modifiers.alt;
        return FromValue(control ? static_cast<int>(baseSymbol - key_symbol::LETTER_A + 1) : TEXT);
    }
    for (const KeyRow& row : KEY_TABLE) {
        if (row.symbol != baseSymbol) {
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
