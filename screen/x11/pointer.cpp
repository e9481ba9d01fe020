// The pointer on X11: where it is over the picture, its buttons and wheel,
// whether it is in the window, and whether the window is the active one,
// all of it reported through ReportPointer.
#include "screen/x11/x11.h"

namespace x11 {

namespace {

// The wheel turns as presses of these buttons.
constexpr unsigned WHEEL_UP = 4;
constexpr unsigned WHEEL_DOWN = 5;

Pointer& pointer = client.pointer;

int ButtonBit(unsigned button) {
    switch (button) {
        case Button1:
            return LEFT_BUTTON_BIT;
        case Button3:
            return RIGHT_BUTTON_BIT;
        case Button2:
            return MIDDLE_BUTTON_BIT;
        default:
            return 0;
    }
}

}  // namespace

void UpdateMouse(ScreenWindow& window, int pressed) {
    ReportPointer(window, client.presentation.placement, pointer.focused && pointer.inside,
                  pointer.x, pointer.y, pointer.wheel, pointer.buttons, pressed);
}

void HandleButtonPress(ScreenWindow& window, const XButtonEvent& event) {
    pointer.x = event.x;
    pointer.y = event.y;
    pointer.inside = true;
    if (event.button == WHEEL_UP || event.button == WHEEL_DOWN) {
        pointer.wheel += event.button == WHEEL_UP ? 1 : -1;
        UpdateMouse(window);
        return;
    }
    // A press in the window makes it the active one at once, so that the
    // click that activates it also selects what it lands on.
    if (!pointer.focused) {
        pointer.focused = true;
        if (!client.manager.managed) {
            XSetInputFocus(client.display, client.window, RevertToParent, event.time);
        }
    }
    const int bit = ButtonBit(event.button);
    pointer.buttons |= bit;
    UpdateMouse(window, bit);
}

void HandleButtonRelease(ScreenWindow& window, const XButtonEvent& event) {
    pointer.x = event.x;
    pointer.y = event.y;
    pointer.buttons &= ~ButtonBit(event.button);
    UpdateMouse(window);
}

void HandleMotion(ScreenWindow& window, const XMotionEvent& event) {
    pointer.x = event.x;
    pointer.y = event.y;
    pointer.inside = true;
    UpdateMouse(window);
}

void HandleCrossing(ScreenWindow& window, const XCrossingEvent& event) {
    pointer.x = event.x;
    pointer.y = event.y;
    pointer.inside = event.type == EnterNotify;
    UpdateMouse(window);
}

void HandleFocusChange(ScreenWindow& window, const XFocusChangeEvent& event) {
    if (event.detail == NotifyPointer || event.mode == NotifyGrab || event.mode == NotifyUngrab) {
        return;
    }
    pointer.focused = event.type == FocusIn;
    if (!pointer.focused) {
        pointer.buttons = 0;  // a release elsewhere would never reach us
        // The keys that would finish a sequence go elsewhere meanwhile.
        client.keyboard.composer.Reset();
    }
    UpdateMouse(window);
}

}  // namespace x11
