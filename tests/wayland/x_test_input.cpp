#include "x_test_input.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon.h>

#include <cctype>

#include "xvfb.h"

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
        // The connection stays open on this path; the destructor closes it.
        error = "the X server has no XTEST";
        return false;
    }
    return true;
}

// The compositor's window takes the keys wherever the pointer is: the top
// one shown, as a compositor may keep windows of its own unmapped.
bool XTestInput::FocusTopWindow() {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    Window shown = 0;
    if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) {
        for (unsigned i = count; i > 0 && shown == 0; --i) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(display_, children[i - 1], &attributes) &&
                attributes.map_state == IsViewable) {
                shown = children[i - 1];
            }
        }
    }
    if (shown != 0) {
        XSetInputFocus(display_, shown, RevertToPointerRoot, CurrentTime);
        XSync(display_, False);
    }
    if (children != nullptr) {
        XFree(children);
    }
    return shown != 0;
}

// Modifiers go down before the key and up after it, so the key arrives modified and nothing stays
// held.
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
        // Latin-1 keysyms equal their character codes: 'A' becomes 0x61 with Shift held, '7' stays
        // 0x37.
        const auto lower = static_cast<uint32_t>(std::tolower(static_cast<unsigned char>(c)));
        SendKey(lower, capital ? std::vector<uint32_t>{XK_Shift_L} : std::vector<uint32_t>{});
    }
}

void XTestInput::PressKey(uint32_t keysym, const std::vector<std::string>& modifiers) {
    std::vector<uint32_t> held;
    for (const std::string& name : modifiers) {
        // Any name other than Shift or Control counts as Alt.
        held.push_back(name == XKB_MOD_NAME_SHIFT  ? XK_Shift_L
                       : name == XKB_MOD_NAME_CTRL ? XK_Control_L
                                                   : XK_Alt_L);
    }
    SendKey(keysym, held);
}

// Each call sends half a press, so a key held down needs a second call with `down` false.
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
    // The sync delivers the press before the sleep; left in Xlib's buffer, it could reach the
    // server together with the release.
    XSync(display_, False);
    usleep(50000);
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XSync(display_, False);
    MovePointer(restX, restY);
}

Picture XTestInput::ReadScreen(int width, int height) {
    Picture picture;
    XImage* image =
        XGetImage(display_, DefaultRootWindow(display_), 0, 0, static_cast<unsigned>(width),
                  static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return picture;
    }
    // Xvfb's 24-bit screen is true colour with the channels in that order.
    picture.width = width;
    picture.height = height;
    picture.pixels.reserve(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            picture.pixels.push_back(static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF);
        }
    }
    XDestroyImage(image);
    return picture;
}

::testing::AssertionResult StartSeatServer(ChildProcess& server, XTestInput& input, int width,
                                           int height, int margin, std::string& displayName) {
    ::testing::AssertionResult started =
        StartXvfb(server,
                  {"-screen", "0",
                   std::to_string(width + margin) + "x" + std::to_string(height + margin) + "x24",
                   "-nolisten", "tcp"},
                  displayName);
    if (!started) {
        return started;
    }
    std::string error;
    if (!input.Connect(displayName, error)) {
        return ::testing::AssertionFailure() << error;
    }
    return ::testing::AssertionSuccess();
}
