// The mouse, a finger or a pen, as pointer events report them in device
// pixels of the page, and whether the page is the active one.
#include "screen/web/web.h"

namespace web {

namespace {

struct Pointer {
    int x = -1;
    int y = -1;
    int buttons = 0;
    int wheel = 0;
    bool inside = false;
    bool active = false;
};

Pointer pointer;

void Report(ScreenWindow& window, int pressed) {
    ReportPointer(window, PicturePlacement(), pointer.active && pointer.inside, pointer.x,
                  pointer.y, pointer.wheel, pointer.buttons, pressed);
}

}  // namespace

// A press on the page makes it the active one at once, so that the click or
// tap that activates it also selects what it lands on.
void HandlePointer(ScreenWindow& window, const PageEvent& event) {
    pointer.x = event.numbers[POINTER_X];
    pointer.y = event.numbers[POINTER_Y];
    pointer.buttons = event.numbers[POINTER_BUTTONS];
    pointer.inside = event.numbers[POINTER_INSIDE] != 0;
    pointer.wheel = event.numbers[POINTER_WHEEL];
    const int pressed = event.numbers[POINTER_PRESSED];
    if (pressed != 0) {
        pointer.active = true;
    }
    Report(window, pressed);
}

// A release elsewhere would never reach the page.
void HandleFocus(ScreenWindow& window, const PageEvent& event) {
    pointer.active = event.numbers[0] != 0;
    if (!pointer.active) {
        pointer.buttons = 0;
    }
    Report(window, 0);
}

void ReportPointerAgain(ScreenWindow& window) {
    Report(window, 0);
}

}  // namespace web
