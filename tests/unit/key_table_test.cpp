/*
 * Checks the two lookups behind keyboard input, each with its own table. TranslateKey turns a
 * keysym and the modifiers held into a meaning, with a key string where the meaning calls for one.
 * ShortcutKeysym picks the keysym a shortcut should use when the active layout is not Latin. Both
 * are tested as plain functions of their arguments, so rows can be added in any order.
 */
#include "screen/key_table.h"

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <string>
#include <vector>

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
    uint32_t keysym;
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

// On the keypad, Num Lock and Shift cancel out: exactly one of them means Text, neither or both
// means the key string. Ctrl with a Latin letter gives the letter's place in the alphabet, so c,
// the third, gives 0x03 and v, the 22nd, gives 0x16. Adding Alt turns that back into Text, as
// AltGr must still be able to type characters.
const TranslationCase TRANSLATION_CASES[] = {
    {"keypad 8 moves", XKB_KEY_KP_Up, NONE, KeyMeaning::KeyString, "\xFF\x48"},
    {"keypad 8 types with Num Lock", XKB_KEY_KP_Up, NUM_LOCK, KeyMeaning::Text, ""},
    {"keypad 8 moves with Num Lock and Shift", XKB_KEY_KP_Up, SHIFT_NUM_LOCK, KeyMeaning::KeyString,
     "\xFF\x48"},
    {"keypad 8 types with Shift", XKB_KEY_KP_Up, SHIFT, KeyMeaning::Text, ""},
    {"keypad point deletes", XKB_KEY_KP_Delete, NONE, KeyMeaning::KeyString, "\xFF\x53"},
    {"keypad point types with Num Lock", XKB_KEY_KP_Delete, NUM_LOCK, KeyMeaning::Text, ""},
    {"Ctrl+C", XKB_KEY_c, CONTROL, KeyMeaning::KeyString, "\x03"},
    {"Ctrl+V", XKB_KEY_v, CONTROL, KeyMeaning::KeyString, "\x16"},
    {"Ctrl+Alt+C, as AltGr is sent", XKB_KEY_c, CONTROL_ALT, KeyMeaning::Text, ""},
    {"Ctrl+1 has no meaning", XKB_KEY_1, CONTROL, KeyMeaning::Text, ""},
    {"Ctrl+# has no meaning", XKB_KEY_numbersign, CONTROL, KeyMeaning::Text, ""},
    {"Ctrl+[ has no meaning", XKB_KEY_bracketleft, CONTROL, KeyMeaning::Text, ""},
    {"Ctrl+Cyrillic es has no meaning", XKB_KEY_Cyrillic_es, CONTROL, KeyMeaning::Text, ""},
    {"Alt+keypad Enter", XKB_KEY_KP_Enter, ALT, KeyMeaning::ToggleFullScreen, ""},
    {"Alt+Enter", XKB_KEY_Return, ALT, KeyMeaning::ToggleFullScreen, ""},
};

TEST(KeyTable, TranslatesKeysWithTheirModifiers) {
    for (const TranslationCase& key : TRANSLATION_CASES) {
        const KeyTranslation translation = TranslateKey(key.keysym, key.modifiers);
        // The key string is compared for every meaning, so Text and ToggleFullScreen must come
        // with an empty one.
        EXPECT_EQ(translation.meaning, key.meaning) << key.name;
        EXPECT_EQ(translation.keyString, key.keyString) << key.name;
    }
}

// The active keysym is the one the current layout gives; groups holds what the same key gives in
// each layout, in order.
struct ShortcutCase {
    const char* name;
    uint32_t active;
    std::vector<uint32_t> groups;
    uint32_t shortcut;
};

// Latin letters, dead keys and keys without a character stay as they are. For other scripts the
// groups are searched in order for a letter from a to z, which is returned small: sha with the
// groups sha, i, c gives i. If there is none, the active keysym comes back. Unicode keysyms are
// 0x1000000 plus the code point, so 0x10010E1 is U+10E1.
const ShortcutCase SHORTCUT_CASES[] = {
    {"a Latin letter stays", XKB_KEY_c, {XKB_KEY_c, XKB_KEY_Cyrillic_es}, XKB_KEY_c},
    {"Cyrillic takes the US letter",
     XKB_KEY_Cyrillic_es,
     {XKB_KEY_c, XKB_KEY_Cyrillic_es},
     XKB_KEY_c},
    {"Greek takes the US letter", XKB_KEY_Greek_psi, {XKB_KEY_c, XKB_KEY_Greek_psi}, XKB_KEY_c},
    {"Hebrew takes the US letter", XKB_KEY_hebrew_bet, {XKB_KEY_c, XKB_KEY_hebrew_bet}, XKB_KEY_c},
    {"a later group's letter serves",
     XKB_KEY_Cyrillic_es,
     {XKB_KEY_Cyrillic_es, XKB_KEY_c},
     XKB_KEY_c},
    {"the first group with a letter wins",
     XKB_KEY_Cyrillic_sha,
     {XKB_KEY_Cyrillic_sha, XKB_KEY_i, XKB_KEY_c},
     XKB_KEY_i},
    {"a letter in capitals is taken small",
     XKB_KEY_Cyrillic_es,
     {XKB_KEY_Cyrillic_es, XKB_KEY_C},
     XKB_KEY_c},
    {"a symbol is no letter",
     XKB_KEY_Cyrillic_io,
     {XKB_KEY_grave, XKB_KEY_Cyrillic_io},
     XKB_KEY_Cyrillic_io},
    {"no group with a letter", XKB_KEY_Cyrillic_es, {XKB_KEY_Cyrillic_es}, XKB_KEY_Cyrillic_es},
    {"a Latin letter beyond a to z stays",
     XKB_KEY_idotless,
     {XKB_KEY_idotless, XKB_KEY_i},
     XKB_KEY_idotless},
    {"Latin Extended Additional stays", 0x1001EA1, {0x1001EA1, XKB_KEY_a}, 0x1001EA1},
    {"a key without a character stays", XKB_KEY_Return, {XKB_KEY_Return}, XKB_KEY_Return},
    {"a dead key stays",
     XKB_KEY_dead_acute,
     {XKB_KEY_dead_acute, XKB_KEY_semicolon},
     XKB_KEY_dead_acute},
    {"Georgian, by its Unicode keysym", 0x10010E1, {XKB_KEY_c, 0x10010E1}, XKB_KEY_c},
};

// TranslateKey finds no meaning in Ctrl with a Cyrillic letter, so such a shortcut works only
// after this lookup has turned the letter into its Latin one.
TEST(KeyTable, ShortcutsReadTheFirstLatinLetterOnTheKey) {
    for (const ShortcutCase& key : SHORTCUT_CASES) {
        EXPECT_EQ(ShortcutKeysym(key.active, key.groups), key.shortcut) << key.name;
    }
}

}  // namespace
