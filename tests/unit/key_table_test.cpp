#include "screen/key_table.h"

#include <gtest/gtest.h>

#include <string>

namespace {

KeyModifiers With(bool shift, bool control, bool alt, bool numLock) {
    KeyModifiers modifiers;
    modifiers.shift = shift;
    modifiers.control = control;
    modifiers.alt = alt;
    modifiers.numLock = numLock;
    return modifiers;
}

struct TranslationCase {
    const char* name;
    uint32_t symbol;
    KeyModifiers modifiers;
    KeyMeaning meaning;
    std::string keyString;
};

// These are set at run time through With, and the table below copies them. Within one source file
// such initialisation follows the order of definition, so they must stay above the table.
const KeyModifiers NONE = With(false, false, false, false);
const KeyModifiers SHIFT = With(true, false, false, false);
const KeyModifiers CONTROL = With(false, true, false, false);
const KeyModifiers ALT = With(false, false, true, false);
const KeyModifiers NUM_LOCK = With(false, false, false, true);
const KeyModifiers SHIFT_NUM_LOCK = With(true, false, false, true);
const KeyModifiers CONTROL_ALT = With(false, true, true, false);

const TranslationCase TRANSLATION_CASES[] = {
    {"keypad 8 moves", key_symbol::KEYPAD_UP, NONE, KeyMeaning::KeyString, "\xFF\x48"},
    {"keypad 8 types with Num Lock", key_symbol::KEYPAD_UP, NUM_LOCK, KeyMeaning::Text, ""},
    {"keypad 8 moves with Num Lock and Shift", key_symbol::KEYPAD_UP, SHIFT_NUM_LOCK,
     KeyMeaning::KeyString, "\xFF\x48"},
    {"keypad 8 types with Shift", key_symbol::KEYPAD_UP, SHIFT, KeyMeaning::Text, ""},
    {"keypad point deletes", key_symbol::KEYPAD_DELETE, NONE, KeyMeaning::KeyString, "\xFF\x53"},
    {"keypad point types with Num Lock", key_symbol::KEYPAD_DELETE, NUM_LOCK, KeyMeaning::Text, ""},
    {"Ctrl+C", 'c', CONTROL, KeyMeaning::KeyString, "\x03"},
    {"Ctrl+V", 'v', CONTROL, KeyMeaning::KeyString, "\x16"},
    {"Ctrl+Alt+C, as AltGr is sent", 'c', CONTROL_ALT, KeyMeaning::Text, ""},
    {"Ctrl+1 has no meaning", '1', CONTROL, KeyMeaning::Text, ""},
    {"Ctrl+# has no meaning", '#', CONTROL, KeyMeaning::Text, ""},
    {"Ctrl+[ has no meaning", '[', CONTROL, KeyMeaning::Text, ""},
    {"Ctrl+Cyrillic es has no meaning", 0x6D3, CONTROL, KeyMeaning::Text, ""},
    {"Alt+keypad Enter", key_symbol::KEYPAD_ENTER, ALT, KeyMeaning::ToggleFullScreen, ""},
    {"Alt+Enter", key_symbol::RETURN, ALT, KeyMeaning::ToggleFullScreen, ""},
};

TEST(KeyTable, TranslatesKeysWithTheirModifiers) {
    for (const TranslationCase& key : TRANSLATION_CASES) {
        const KeyTranslation translation = TranslateKey(key.symbol, key.modifiers);
        EXPECT_EQ(translation.meaning, key.meaning) << key.name;
        EXPECT_EQ(translation.keyString, key.keyString) << key.name;
    }
}

}  // namespace
