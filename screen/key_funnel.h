// Every window system's key presses end here. A backend reads its event into
// a PressedKey; what the key does is decided once, for all of them: the letter
// a Ctrl shortcut reads, the key table, whether the key types, the dead keys
// and Compose sequence under way, and what is queued. The one thing left to
// the backend is the full-screen switch, which it carries out.
#pragma once

#include <cstdint>
#include <string>

#include "key_table.h"
#include "window.h"

// A key symbol and the character it stands for, 0 where it stands for none.
struct SymbolCharacter {
    uint32_t symbol = key_symbol::NONE;
    char32_t character = 0;
};

constexpr int KEY_GROUP_LIMIT = 4;

struct PressedKey {
    // The key's symbol at the first level of each layout group, in the
    // layout's order, and the group in effect.
    SymbolCharacter groups[KEY_GROUP_LIMIT];
    int groupCount = 0;
    int activeGroup = 0;
    // What the key gives on a US layout, told by its place on the keyboard:
    // its small letter, or 0 where that is no letter.
    char usLetter = 0;
    // What the key types with the modifiers held.
    SymbolCharacter typed;
    KeyModifiers modifiers;
    bool repeat = false;  // the key held, repeating
    // The window system's stamp for the press, which the clipboard requests
    // the key makes are stamped with (0 where it gives none).
    unsigned long stamp = 0;
};

enum class ComposeStep {
    TypesItself,  // no sequence took the key
    Swallowed,    // a sequence goes on, or ended in nothing
    Composed,     // a sequence ended in text
};

// Dead keys and the Compose key, where a window system leaves them to its
// clients.
class KeyComposer {
  public:
    // Feeds the symbol a key types; on Composed, `text` holds what the
    // sequence gives, in UTF-8.
    virtual ComposeStep Feed(uint32_t symbol, std::string& text) = 0;
    // Ends any sequence under way.
    virtual void Reset() = 0;

  protected:
    ~KeyComposer() = default;
};

enum class KeyAction { Nothing, ToggleFullScreen };

// Queues what `press` gives. `composer` is null where the window system
// composes the characters itself.
KeyAction FeedKeyPress(ScreenWindow& window, const PressedKey& press, KeyComposer* composer);
