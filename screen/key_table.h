// What a key press means to the program, for every backend: one table from
// the key (named by its keysym at the keyboard's first level) and the
// modifiers held to a key string, a switch to or from full screen, or the
// text the key types.
#pragma once

#include <cstdint>
#include <string>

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
