#include "screen/web/key_reading.h"

#include <iterator>

#include "screen/codepage.h"

namespace web {

namespace {

struct NamedKey {
    const char* name;
    uint32_t symbol;
};

// The keys with a name of their own that the key table knows.
constexpr NamedKey NAMED_KEYS[] = {
    {"Enter", key_symbol::RETURN},
    {"Backspace", key_symbol::BACKSPACE},
    {"Tab", key_symbol::TAB},
    {"Escape", key_symbol::ESCAPE},
    {"Home", key_symbol::HOME},
    {"ArrowLeft", key_symbol::LEFT},
    {"ArrowUp", key_symbol::UP},
    {"ArrowRight", key_symbol::RIGHT},
    {"ArrowDown", key_symbol::DOWN},
    {"PageUp", key_symbol::PAGE_UP},
    {"PageDown", key_symbol::PAGE_DOWN},
    {"End", key_symbol::END},
    {"Insert", key_symbol::INSERT},
    {"Delete", key_symbol::DELETE},
    {"F1", key_symbol::F1},
    {"F2", key_symbol::F2},
    {"F3", key_symbol::F3},
    {"F4", key_symbol::F4},
    {"F5", key_symbol::F5},
    {"F6", key_symbol::F6},
    {"F7", key_symbol::F7},
    {"F8", key_symbol::F8},
    {"F9", key_symbol::F9},
    {"F10", key_symbol::F10},
    {"F11", key_symbol::F11},
    {"F12", key_symbol::F12},
};

// The keypad's keys by their place: each moves the cursor or types its
// digit, as Num Lock and Shift have it.
constexpr NamedKey KEYPAD_KEYS[] = {
    {"Numpad7", key_symbol::KEYPAD_HOME},      {"Numpad8", key_symbol::KEYPAD_UP},
    {"Numpad9", key_symbol::KEYPAD_PAGE_UP},   {"Numpad4", key_symbol::KEYPAD_LEFT},
    {"Numpad6", key_symbol::KEYPAD_RIGHT},     {"Numpad1", key_symbol::KEYPAD_END},
    {"Numpad2", key_symbol::KEYPAD_DOWN},      {"Numpad3", key_symbol::KEYPAD_PAGE_DOWN},
    {"Numpad0", key_symbol::KEYPAD_INSERT},    {"NumpadDecimal", key_symbol::KEYPAD_DELETE},
    {"NumpadEnter", key_symbol::KEYPAD_ENTER},
};

uint32_t Find(const NamedKey* keys, size_t count, const std::string& name) {
    for (size_t i = 0; i < count; ++i) {
        if (name == keys[i].name) {
            return keys[i].symbol;
        }
    }
    return key_symbol::NONE;
}

// The one character `key` holds, or 0 where it is a name or holds more.
char32_t SingleCharacter(const std::string& key) {
    size_t end = 0;
    const char32_t character = key.empty() ? 0 : NextCodePoint(key, end);
    return end == key.size() ? character : 0;
}

// A character's key symbol as the key table names keys: a letter by its
// small form, Latin-1 by its code, anything else in the Unicode range.
uint32_t CharacterSymbol(char32_t character) {
    if (character >= 'A' && character <= 'Z') {
        return character - 'A' + 'a';
    }
    return character < 0x100 ? character : 0x01000000 + character;
}

// The letter key `code` names ("KeyC"), which sits where the US layout has
// that letter.
char UsLetter(const std::string& code) {
    if (code.size() == 4 && code.compare(0, 3, "Key") == 0 && code[3] >= 'A' && code[3] <= 'Z') {
        return static_cast<char>(code[3] - 'A' + 'a');
    }
    return 0;
}

}  // namespace

PressedKey ReadKeyDown(const std::string& code, const std::string& key, int modifiers,
                       unsigned long stamp) {
    PressedKey press;
    press.modifiers.shift = (modifiers & SHIFT_HELD) != 0;
    press.modifiers.control = (modifiers & CONTROL_HELD) != 0;
    press.modifiers.alt = (modifiers & ALT_HELD) != 0;
    press.modifiers.numLock = (modifiers & NUM_LOCK_ON) != 0;
    press.repeat = (modifiers & REPEATING) != 0;
    press.stamp = stamp;
    press.usLetter = UsLetter(code);
    const char32_t character = SingleCharacter(key);
    if (character != 0) {
        press.typed = {CharacterSymbol(character), character};
    }
    SymbolCharacter& active = press.groups[0];
    press.groupCount = 1;
    if (const uint32_t keypad = Find(KEYPAD_KEYS, std::size(KEYPAD_KEYS), code)) {
        // The browser has read Num Lock into `key` already: the keypad
        // types exactly when `key` is a character.
        active.symbol = keypad;
        press.modifiers.numLock = (character != 0) != press.modifiers.shift;
    } else if (character != 0) {
        active = press.typed;
    } else {
        active.symbol = Find(NAMED_KEYS, std::size(NAMED_KEYS), key);
    }
    return press;
}

}  // namespace web
