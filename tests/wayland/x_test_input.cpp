#include "x_test_input.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon.h>

#include <cctype>

XTestInput::~XTestInput() {
    if (display_ != nullptr) {
        XCloseDisplay(display_);
    }
}

bool XTestInput::Connect(const std::string& displayName, std::string& error) {
    display_ = XOpenDisplay(displayName.c_str());
    if (display_ == nullptr) {
        error = "cannot connect to X display " + displayName;
        return false;
    }
    int event = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(display_, &event, &errorBase, &major, &minor)) {
        error = "the X server has no XTEST";
        return false;
    }
    return true;
}

// The compositor's window takes the keys wherever the pointer is.
bool XTestInput::FocusTopWindow() {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    const bool found =
        XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count) &&
        count > 0;
    if (found) {
        XSetInputFocus(display_, children[count - 1], RevertToPointerRoot, CurrentTime);
        XSync(display_, False);
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

void XTestInput::SendKey(uint32_t keysym, const std::vector<uint32_t>& modifierKeysyms) {
    FocusTopWindow();
    for (const uint32_t modifier : modifierKeysyms) {
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, modifier), True, CurrentTime);
    }
    const KeyCode code = XKeysymToKeycode(display_, keysym);
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    for (const uint32_t modifier : modifierKeysyms) {
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, modifier), False, CurrentTime);
    }
    XSync(display_, False);
}

void XTestInput::TypeText(const std::string& text) {
    for (const char c : text) {
        const bool capital = std::isupper(static_cast<unsigned char>(c)) != 0;
        const auto lower = static_cast<uint32_t>(std::tolower(static_cast<unsigned char>(c)));
        SendKey(lower, capital ? std::vector<uint32_t>{XK_Shift_L} : std::vector<uint32_t>{});
    }
}

void XTestInput::PressKey(uint32_t keysym, const std::vector<std::string>& modifiers) {
    std::vector<uint32_t> held;
    for (const std::string& name : modifiers) {
        held.push_back(name == XKB_MOD_NAME_SHIFT  ? XK_Shift_L
                       : name == XKB_MOD_NAME_CTRL ? XK_Control_L
                                                   : XK_Alt_L);
    }
    SendKey(keysym, held);
}

void XTestInput::HoldKey(uint32_t keysym, bool down) {
    FocusTopWindow();
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, keysym), down ? True : False,
                      CurrentTime);
    XSync(display_, False);
}

void XTestInput::MovePointer(int x, int y) {
    XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
    XSync(display_, False);
}

void XTestInput::HoldButton(unsigned button, bool down) {
    XTestFakeButtonEvent(display_, button, down ? True : False, CurrentTime);
    XSync(display_, False);
}

void XTestInput::Click(int x, int y, int restX, int restY) {
    MovePointer(x, y);
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XSync(display_, False);
    usleep(50000);
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XSync(display_, False);
    MovePointer(restX, restY);
}
