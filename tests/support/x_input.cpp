// Real input through XTEST: keys, the pointer and the keyboard's layout
// group, and keys sent by another client.
#include <thread>

#include "x_session_internal.h"

namespace {

// Several passes of a loop that polls the mouse every 10 ms.
constexpr auto BUTTON_HOLD = std::chrono::milliseconds(40);

}  // namespace

void XSession::Focus() {
    XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
    Flush();
}

// With the focus set to None, the server discards keyboard events until a focus window is set
// again.
void XSession::Unfocus() {
    XSetInputFocus(display_, None, RevertToNone, CurrentTime);
    Flush();
}

// Finds a key that types `keysym`, or else binds the keysym to an unused keycode. The binding is
// not undone here, so later calls for the same keysym can find it through the first lookup.
unsigned XSession::KeycodeFor(unsigned long keysym) {
    KeyCode code = XKeysymToKeycode(display_, keysym);
    if (code != 0) {
        return code;
    }
    int first = 0;
    int last = 0;
    XDisplayKeycodes(display_, &first, &last);
    // Searches from the highest keycode down and stops at the first one found.
    for (int candidate = last; candidate >= first && code == 0; --candidate) {
        int perKeycode = 0;
        KeySym* symbols =
            XGetKeyboardMapping(display_, static_cast<KeyCode>(candidate), 1, &perKeycode);
        // A keycode is spare only if every one of its symbols is NoSymbol.
        bool spare = true;
        for (int i = 0; i < perKeycode; ++i) {
            spare = spare && symbols[i] == NoSymbol;
        }
        XFree(symbols);
        if (spare) {
            code = static_cast<KeyCode>(candidate);
        }
    }
    KeySym mapped = keysym;
    XChangeKeyboardMapping(display_, code, 1, &mapped, 1);
    Flush();
    return code;
}

// Does not flush, so callers can queue several events and send them together.
void XSession::SendKey(unsigned long keysym, bool press) {
    XTestFakeKeyEvent(display_, KeycodeFor(keysym), press ? True : False, CurrentTime);
}

void XSession::PressKey(unsigned long keysym, const std::vector<unsigned long>& modifiers) {
    PressKeycode(KeycodeFor(keysym), modifiers);
}

void XSession::KeyDown(unsigned long keysym) {
    SendKey(keysym, true);
    Flush();
}

void XSession::KeyUp(unsigned long keysym) {
    SendKey(keysym, false);
    Flush();
}

// Decodes one UTF-8 character at a time and presses the key for it, with Shift where needed.
void XSession::TypeText(const std::string& utf8) {
    for (size_t at = 0; at < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[at]);
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // The mask strips the length bits from the lead byte. For C3 A9, length is 2 and 0xC3 &
        // 0x1F is 3; the loop then gives (3 << 6) | 0x29 = 0xE9.
        char32_t point = length == 1 ? lead : lead & (0x7F >> length);
        // The second test keeps a character cut off at the end of the string from reading past it.
        for (int i = 1; i < length && at + i < utf8.size(); ++i) {
            point = (point << 6) | (static_cast<unsigned char>(utf8[at + i]) & 0x3F);
        }
        at += length;
        // Latin-1 characters are their own keysyms; the rest are offset.
        const KeySym keysym = point == '\n' ? XK_Return : point < 0x100 ? point : 0x1000000 | point;
        const KeyCode code = KeycodeFor(keysym);
        // Shift is added only when the keysym is on the key's second level and not its first, as
        // for 'A' on a key that gives 'a' unshifted. Only the first layout group is looked at.
        const bool shifted = XkbKeycodeToKeysym(display_, code, 0, 0) != keysym &&
                             XkbKeycodeToKeysym(display_, code, 0, 1) == keysym;
        if (shifted) {
            PressKey(keysym, {XK_Shift_L});
        } else {
            PressKey(keysym);
        }
    }
}

void XSession::MovePointer(int x, int y) {
    int rootX = 0;
    int rootY = 0;
    Window child = 0;
    // XTEST moves the pointer in root window coordinates, so the window's own are translated
    // first.
    XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), x, y, &rootX, &rootY,
                          &child);
    XTestFakeMotionEvent(display_, DefaultScreen(display_), rootX, rootY, CurrentTime);
    Flush();
}

void XSession::PressButton(unsigned button) {
    XTestFakeButtonEvent(display_, button, True, CurrentTime);
    Flush();
}

void XSession::ReleaseButton(unsigned button) {
    XTestFakeButtonEvent(display_, button, False, CurrentTime);
    Flush();
}

void XSession::Click(int x, int y, unsigned button) {
    MovePointer(x, y);
    PressButton(button);
    std::this_thread::sleep_for(BUTTON_HOLD);
    ReleaseButton(button);
}

void XSession::ClickHeld(int x, int y, std::chrono::milliseconds hold) {
    MovePointer(x, y);
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    // Without a hold, press and release are queued back to back and flushed together. With one,
    // the press must be sent before the sleep, or it would wait in Xlib's buffer.
    if (hold.count() > 0) {
        Flush();
        std::this_thread::sleep_for(hold);
    }
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    Flush();
}

// Jumps between the two points, starting at the first; an even number of moves ends at the second.
// The window's origin is looked up once, so the window must stay in place during the sweep.
void XSession::SweepPointer(int x1, int y1, int x2, int y2, int moves) {
    constexpr int MOVES_PER_FLUSH = 1000;
    int left = 0;
    int top = 0;
    Window child = 0;
    XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), 0, 0, &left, &top,
                          &child);
    for (int i = 0; i < moves; ++i) {
        const bool first = i % 2 == 0;
        XTestFakeMotionEvent(display_, DefaultScreen(display_), left + (first ? x1 : x2),
                             top + (first ? y1 : y2), CurrentTime);
        // Sends the queued moves after i = 999, 1999 and so on, so that they go out during the
        // loop.
        if (i % MOVES_PER_FLUSH == MOVES_PER_FLUSH - 1) {
            XFlush(display_);
        }
    }
    Flush();
}

// XSendEvent delivers straight to the window, whatever has the focus, and the receiver sees the
// events marked as sent by a client. Control appears only in the state mask; no Control key is
// pressed.
void XSession::SendSyntheticKey(unsigned long keysym, bool control) {
    XEvent event = {};
    event.xkey.display = display_;
    event.xkey.window = window_;
    event.xkey.root = DefaultRootWindow(display_);
    event.xkey.time = CurrentTime;
    event.xkey.same_screen = True;
    event.xkey.state = control ? ControlMask : 0;
    event.xkey.keycode = KeycodeFor(keysym);
    for (const int type : {KeyPress, KeyRelease}) {
        event.xkey.type = type;
        XSendEvent(display_, window_, True, type == KeyPress ? KeyPressMask : KeyReleaseMask,
                   &event);
    }
    Flush();
}

void XSession::MovePointerOnScreen(int x, int y) {
    XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, CurrentTime);
    Flush();
}

void XSession::LockKeyboardGroup(int group) {
    XkbLockGroup(display_, XkbUseCoreKbd, static_cast<unsigned>(group));
    // Waits until the server has handled the change, so that keys sent afterwards are read in the
    // new group.
    XSync(display_, False);
}

// Modifiers go down in the given order and come up in reverse, around a single press and release.
// Nothing is flushed explicitly until all of it is queued.
void XSession::PressKeycode(unsigned keycode, const std::vector<unsigned long>& modifiers) {
    for (const unsigned long modifier : modifiers) {
        SendKey(modifier, true);
    }
    XTestFakeKeyEvent(display_, keycode, True, CurrentTime);
    XTestFakeKeyEvent(display_, keycode, False, CurrentTime);
    for (auto modifier = modifiers.rbegin(); modifier != modifiers.rend(); ++modifier) {
        SendKey(*modifier, false);
    }
    Flush();
}
