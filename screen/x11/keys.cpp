// Keys as the runtime reads them: XKB's levels and groups, the modifiers
// where the server maps them, the locale's compose sequences, and whether a
// press is the key held or a new one.
#include <xkbcommon/xkbcommon.h>

#include "screen/codepage.h"
#include "screen/key_table.h"
#include "screen/x11/x11.h"

namespace x11 {

Keyboard keyboard;

void SetUpKeyboard() {
    Bool supported = False;
    keyboard.detectableRepeat =
        XkbSetDetectableAutoRepeat(connection.display, True, &supported) && supported;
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
            TypeThroughCompose(window, keyboard.compose, static_cast<uint32_t>(typed),
                               xkb_keysym_to_utf32(static_cast<xkb_keysym_t>(typed)));
        }
        return;
    }
    // A key that types nothing ends any compose sequence under way.
    ResetCompose(keyboard.compose);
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
