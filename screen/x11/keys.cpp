// Keys as the server sends them: XKB's levels and groups, the modifiers
// where the server maps them, and whether a press is the key held or a new
// one, read into the key funnel.
#include <xkbcommon/xkbcommon.h>

#include "screen/key_funnel.h"
#include "screen/x11/x11.h"
#include "screen/xkb/key_places.h"

namespace x11 {

namespace {

Keyboard& keyboard = client.keyboard;

void FindModifiers() {
    keyboard.numLockMask = XkbKeysymToModifiers(client.display, XK_Num_Lock);
    keyboard.altMask = XkbKeysymToModifiers(client.display, XK_Alt_L);
    if (keyboard.altMask == 0) {
        keyboard.altMask = Mod1Mask;
    }
    keyboard.modifiersKnown = true;
}

// The key's symbol with the modifiers and group of `state`, wrapped into the
// groups the key has; by the core keyboard mapping where Xlib goes without
// XKB.
SymbolCharacter LookUp(unsigned keycode, unsigned state) {
    unsigned consumed = 0;
    KeySym keysym = NoSymbol;
    XkbLookupKeySym(client.display, static_cast<KeyCode>(keycode), state, &consumed, &keysym);
    const auto symbol = static_cast<uint32_t>(keysym);
    return {symbol, xkb_keysym_to_utf32(symbol)};
}

}  // namespace

void SetUpKeyboard() {
    Bool supported = False;
    keyboard.detectableRepeat =
        XkbSetDetectableAutoRepeat(client.display, True, &supported) && supported;
}

void HandleKeyPress(ScreenWindow& window, XKeyEvent& event) {
    if (!keyboard.modifiersKnown) {
        FindModifiers();
    }
    const unsigned keycode = event.keycode & 0xFF;
    PressedKey press;
    press.repeat = keyboard.detectableRepeat && keyboard.keyDown[keycode];
    keyboard.keyDown[keycode] = true;
    press.modifiers.shift = (event.state & ShiftMask) != 0;
    press.modifiers.control = (event.state & ControlMask) != 0;
    press.modifiers.alt = (event.state & keyboard.altMask) != 0;
    press.modifiers.numLock = (event.state & keyboard.numLockMask) != 0;
    press.groupCount = XkbNumKbdGroups;
    for (int group = 0; group < XkbNumKbdGroups; ++group) {
        press.groups[group] = LookUp(keycode, XkbBuildCoreState(0, group));
    }
    press.activeGroup = XkbGroupForCoreState(event.state);
    press.usLetter = UsLetterOfKey(keycode);
    press.typed = LookUp(keycode, event.state);
    press.stamp = event.time;
    if (FeedKeyPress(window, press, &keyboard.composer) == KeyAction::ToggleFullScreen) {
        ToggleFullScreen();
    }
}

// A key released while the window had not the focus (or while a manager
// held the keyboard, as some do while they switch a window to full screen)
// sends its release elsewhere; without it, the next press of the key would
// pass for a repeat. The keys held come with the focus, as they were then:
// the server's keyboard as it is now would count a key pressed since, whose
// press is still to be read, as held already.
void TakeKeysHeld(const XKeymapEvent& event) {
    for (int code = 0; code < 256; ++code) {
        keyboard.keyDown[code] = (event.key_vector[code / 8] & (1 << (code % 8))) != 0;
    }
}

}  // namespace x11
