// The mouse over the client area, read into the runtime's report: outside
// the picture, or while the window is not the active one, it reads as
// outside.
#include <windowsx.h>

#include "screen/win32/win32.h"

namespace win32 {

Pointer pointer;

namespace {

int ButtonsHeld(WPARAM keys) {
    return ((keys & MK_LBUTTON) != 0 ? LEFT_BUTTON_BIT : 0) |
           ((keys & MK_RBUTTON) != 0 ? RIGHT_BUTTON_BIT : 0) |
           ((keys & MK_MBUTTON) != 0 ? MIDDLE_BUTTON_BIT : 0);
}

int ButtonOf(UINT message) {
    switch (message) {
        case WM_LBUTTONDOWN:
            return LEFT_BUTTON_BIT;
        case WM_RBUTTONDOWN:
            return RIGHT_BUTTON_BIT;
        case WM_MBUTTONDOWN:
            return MIDDLE_BUTTON_BIT;
        default:
            return 0;
    }
}

// Windows says when the pointer leaves only once asked, and asked again
// after each time.
void HearWhenLeaving(HWND handle) {
    if (pointer.tracking) {
        return;
    }
    TRACKMOUSEEVENT track = {sizeof(track), TME_LEAVE, handle, 0};
    pointer.tracking = TrackMouseEvent(&track) != FALSE;
}

void MoveTo(LPARAM position) {
    pointer.x = GET_X_LPARAM(position);
    pointer.y = GET_Y_LPARAM(position);
    pointer.inside = true;
    HearWhenLeaving(mainWindow.handle);
}

}  // namespace

void UpdateMouse(ScreenWindow& window, int pressed) {
    ReportPointer(window, presentation.placement, pointer.active && pointer.inside, pointer.x,
                  pointer.y, pointer.wheel, pointer.buttons, pressed);
}

bool HandlePointerMessage(ScreenWindow& window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_MOUSEMOVE:
            MoveTo(lParam);
            pointer.buttons = ButtonsHeld(wParam);
            UpdateMouse(window);
            return true;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
            MoveTo(lParam);
            pointer.buttons = ButtonsHeld(wParam);
            // The release comes here too, wherever the pointer has gone.
            SetCapture(mainWindow.handle);
            UpdateMouse(window, ButtonOf(message));
            return true;
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
        case WM_MBUTTONUP:
            MoveTo(lParam);
            pointer.buttons = ButtonsHeld(wParam);
            if (pointer.buttons == 0) {
                ReleaseCapture();
            }
            UpdateMouse(window);
            return true;
        case WM_MOUSEWHEEL: {
            pointer.wheelRemainder += GET_WHEEL_DELTA_WPARAM(wParam);
            pointer.wheel += pointer.wheelRemainder / WHEEL_DELTA;
            pointer.wheelRemainder %= WHEEL_DELTA;
            UpdateMouse(window);
            return true;
        }
        case WM_MOUSELEAVE:
            pointer.inside = false;
            pointer.tracking = false;
            UpdateMouse(window);
            return true;
        case WM_CAPTURECHANGED:
            // A release where the capture went is never seen here.
            if (reinterpret_cast<HWND>(lParam) != mainWindow.handle) {
                pointer.buttons = 0;
                UpdateMouse(window);
            }
            return true;
        default:
            return false;
    }
}

void HandleActivation(ScreenWindow& window, bool active) {
    pointer.active = active;
    if (!active) {
        pointer.buttons = 0;
    }
    UpdateMouse(window);
}

}  // namespace win32
