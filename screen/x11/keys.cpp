// Keys as the runtime reads them: XKB's levels and groups, the modifiers
// where the server maps them, the locale's compose sequences, and whether a
// press is the key held or a new one.
#include <xkbcommon/xkbcommon.h>

#include "screen/codepage.h"
#include "screen/key_table.h"
#include "screen/x11/x11.h"

namespace x11 {

Keyboard keyboard;

namespace {

// Dead keys and the Compose key type by the sequences of the user's locale,
// or of the C locale where the user's has none.
ComposeState LoadCompose() {
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_DEFAULT_INCLUDES);
    if (context == nullptr) {
        return nullptr;
    }
    // A locale without compose sequences is nothing to tell the user of.
    xkb_context_set_log_level(context, XKB_LOG_LEVEL_CRITICAL);
    const std::string locale = CharacterLocale();
    xkb_compose_table* table =
        xkb_compose_table_new_from_locale(context, locale.c_str(), XKB_COMPOSE_COMPILE_NO_FLAGS);
    if (table == nullptr && locale != "C") {
        table = xkb_compose_table_new_from_locale(context, "C", XKB_COMPOSE_COMPILE_NO_FLAGS);
    }
    xkb_context_unref(context);
    if (table == nullptr) {
        return nullptr;
    }
    ComposeState state(xkb_compose_state_new(table, XKB_COMPOSE_STATE_NO_FLAGS));
    xkb_compose_table_unref(table);
    return state;
}

}  // namespace

void SetUpKeyboard() {
    Bool supported = False;
    keyboard.detectableRepeat =
        XkbSetDetectableAutoRepeat(connection.display, True, &supported) && supported;
    keyboard.compose = LoadCompose();
}

namespace {

void FindModifiers() {
    keyboard.numLockMask = XkbKeysymToModifiers(connection.display, XK_Num_Lock);
    keyboard.altMask = XkbKeysymToModifiers(connection.display, XK_Alt_L);
    if (keyboard.altMask == 0) {
        keyboard.altMask = Mod1Mask;
    }
    keyboard.modifiersKnown = true;
}

// The key's keysym at the first level of `group`, wrapped into the groups
// the key has; by the core keyboard mapping where Xlib goes without XKB.
uint32_t FirstLevelKeysym(unsigned keycode, int group) {
    unsigned consumed = 0;
    KeySym keysym = NoSymbol;
    XkbLookupKeySym(connection.display, static_cast<KeyCode>(keycode), XkbBuildCoreState(0, group),
                    &consumed, &keysym);
    return static_cast<uint32_t>(keysym);
}

void ResetCompose() {
    if (keyboard.compose != nullptr) {
        xkb_compose_state_reset(keyboard.compose.get());
    }
}

// A dead key or the Compose key starts a sequence whose keys type nothing
// until it ends in its character, or in none where it matches no sequence;
// the key after a sequence that ended starts afresh.
void TypeKeysym(ScreenWindow& window, KeySym typed) {
    xkb_compose_state* compose = keyboard.compose.get();
    if (compose != nullptr && xkb_compose_state_feed(compose, static_cast<xkb_keysym_t>(typed)) ==
                                  XKB_COMPOSE_FEED_ACCEPTED) {
        switch (xkb_compose_state_get_status(compose)) {
            case XKB_COMPOSE_COMPOSING:
                return;
            case XKB_COMPOSE_CANCELLED:
                return;
            case XKB_COMPOSE_COMPOSED: {
                char composed[64] = {};
                xkb_compose_state_get_utf8(compose, composed, sizeof(composed));
                QueueTypedText(window, composed);
                return;
            }
            case XKB_COMPOSE_NOTHING:
                break;
        }
    }
    QueueTypedCodePoint(window, xkb_keysym_to_utf32(static_cast<xkb_keysym_t>(typed)));
}

}  // namespace

void HandleKeyPress(ScreenWindow& window, XKeyEvent& event) {
    if (!keyboard.modifiersKnown) {
        FindModifiers();
    }
    const unsigned keycode = event.keycode & 0xFF;
    const bool repeat = keyboard.detectableRepeat && keyboard.keyDown[keycode];
    keyboard.keyDown[keycode] = true;
    KeyModifiers modifiers;
    modifiers.shift = (event.state & ShiftMask) != 0;
    modifiers.control = (event.state & ControlMask) != 0;
    modifiers.alt = (event.state & keyboard.altMask) != 0;
    modifiers.numLock = (event.state & keyboard.numLockMask) != 0;
    uint32_t base = FirstLevelKeysym(keycode, XkbGroupForCoreState(event.state));
    if (modifiers.control) {
        std::vector<uint32_t> groupKeysyms;
        for (int group = 0; group < XkbNumKbdGroups; ++group) {
            groupKeysyms.push_back(FirstLevelKeysym(keycode, group));
        }
        base = ShortcutKeysym(base, groupKeysyms);
    }
    const KeyTranslation translation = TranslateKey(base, modifiers);
    // Ctrl with a key that has no meaning of its own is no typing.
    if (translation.meaning == KeyMeaning::Text && !modifiers.control) {
        unsigned consumed = 0;
        KeySym typed = NoSymbol;
        if (XkbLookupKeySym(connection.display, static_cast<KeyCode>(keycode), event.state,
                            &consumed, &typed)) {
            TypeKeysym(window, typed);
        }
        return;
    }
    // A key that types nothing ends any compose sequence under way.
    ResetCompose();
    if (translation.meaning == KeyMeaning::ToggleFullScreen && !repeat) {
        ChangeFullScreen(manager.fullScreen.fullScreen ? FullScreenEvent::Leave
                                                       : FullScreenEvent::Enter);
    } else if (translation.meaning == KeyMeaning::KeyString) {
        QueueKey(window, translation.keyString, event.time);
    }
}

// A key released while a manager held the keyboard (as some do while they
// switch a window to full screen) sends its release elsewhere; without it,
// the next press of the key would pass for a repeat.
void ReadKeysHeld() {
    char keys[32] = {};
    XQueryKeymap(connection.display, keys);
    for (int code = 0; code < 256; ++code) {
        keyboard.keyDown[code] = (keys[code / 8] & (1 << (code % 8))) != 0;
    }
}

}  // namespace x11
