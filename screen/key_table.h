// What a key press means to the program, for every backend: one table from
// the key (named by its keysym at the keyboard's first level) and the
// modifiers held to a key string, a switch to or from full screen, or the
// text the key types.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

KeyTranslation TranslateKey(uint32_t baseKeysym, const KeyModifiers& modifiers);

// The keysym a Ctrl shortcut on a key reads: the active group's, unless it
// names a character of another script than Latin; then the Latin letter of
// the first group that has one on that key, so that Ctrl+C copies on a
// Cyrillic or Greek layout. `groupKeysyms` holds the key's keysym at the
// first level of each group, in group order.
uint32_t ShortcutKeysym(uint32_t activeKeysym, const std::vector<uint32_t>& groupKeysyms);
