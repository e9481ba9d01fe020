#include "key_funnel.h"

namespace {

// Basic Latin to Latin Extended-B, and Latin Extended Additional; a symbol
// without a character (a function key, a dead key) is no other script.
bool IsLatinOrNoCharacter(char32_t character) {
    return character < 0x250 || (character >= 0x1E00 && character < 0x1F00);
}

char SmallLatinLetter(char32_t character) {
    if (character >= 'a' && character <= 'z') {
        return static_cast<char>(character);
    }
    if (character >= 'A' && character <= 'Z') {
        return static_cast<char>(character - 'A' + 'a');
    }
    return 0;
}

// A Ctrl shortcut reads the active group's symbol unless it names a
// character of another script than Latin. Then it reads the Latin letter of
// the first group with one on that key, so that Ctrl+C copies on a Cyrillic
// or Greek layout beside a Latin one; and where no group has one, the letter
// the key gives on a US layout.
uint32_t ShortcutSymbol(const PressedKey& press, const SymbolCharacter& active) {
    if (IsLatinOrNoCharacter(active.character)) {
        return active.symbol;
    }
    for (int group = 0; group < press.groupCount; ++group) {
        if (const char letter = SmallLatinLetter(press.groups[group].character)) {
            return static_cast<uint32_t>(letter);
        }
    }
    return press.usLetter != 0 ? static_cast<uint32_t>(press.usLetter) : active.symbol;
}

void Type(ScreenWindow& window, const SymbolCharacter& typed, KeyComposer* composer) {
    if (composer != nullptr) {
        std::string composed;
        switch (composer->Feed(typed.symbol, composed)) {
            case ComposeStep::Swallowed:
                return;
            case ComposeStep::Composed:
                QueueTypedText(window, composed);
                return;
            case ComposeStep::TypesItself:
                break;
        }
    }
    QueueTypedCodePoint(window, typed.character);
}

// Every press, whatever it does here: a reader echoes it, or takes it for
// a key of its own.
void Hear(ScreenWindow& window, const PressedKey& press, const SymbolCharacter& active) {
    HeardKey& heard = window.heard.keys[window.heard.count % HEARD_KEY_LIMIT];
    heard.symbol = press.typed.symbol != key_symbol::NONE ? press.typed.symbol : active.symbol;
    heard.character = press.typed.character;
    heard.modifiers =
        (press.modifiers.shift ? HEARD_SHIFT : 0) | (press.modifiers.control ? HEARD_CONTROL : 0) |
        (press.modifiers.alt ? HEARD_ALT : 0) | (press.modifiers.numLock ? HEARD_NUM_LOCK : 0);
    ++window.heard.count;
}

}  // namespace

KeyAction FeedKeyPress(ScreenWindow& window, const PressedKey& press, KeyComposer* composer) {
    const SymbolCharacter active = press.activeGroup >= 0 && press.activeGroup < press.groupCount
                                       ? press.groups[press.activeGroup]
                                       : SymbolCharacter{};
    Hear(window, press, active);
    // Ctrl with Alt is AltGr where a keyboard sends it so, which types.
    const bool shortcut = press.modifiers.control && !press.modifiers.alt;
    const KeyTranslation translation =
        TranslateKey(shortcut ? ShortcutSymbol(press, active) : active.symbol, press.modifiers);
    // Ctrl with a key that has no meaning of its own is no typing.
    if (translation.meaning == KeyMeaning::Text && !shortcut) {
        Type(window, press.typed, composer);
        return KeyAction::Nothing;
    }
    // A key that types nothing ends any sequence under way.
    if (composer != nullptr) {
        composer->Reset();
    }
    if (translation.meaning == KeyMeaning::ToggleFullScreen) {
        return press.repeat ? KeyAction::Nothing : KeyAction::ToggleFullScreen;
    }
    if (translation.meaning == KeyMeaning::KeyString) {
        QueueKey(window, translation.keyString, press.stamp);
    }
    return KeyAction::Nothing;
}
