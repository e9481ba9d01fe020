// What a manager, a pager or another client does to the program's window.
#include <algorithm>

#include "x_session_internal.h"

namespace {

// A request's source in EWMH messages: a pager or the user, not the program.
constexpr long FROM_USER = 2;

}  // namespace

// Asks the program itself, past any manager; the program decides whether to close.
void XSession::SendCloseRequest() {
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window_;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    XSendEvent(display_, window_, False, NoEventMask, &event);
    Flush();
}

// The message goes to the root but names the program's window as its subject. It takes at most
// five values, the size of data.l; those not given stay zero.
void XSession::SendToRoot(const char* message, const std::vector<long>& data) {
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window_;
    event.xclient.message_type = XInternAtom(display_, message, False);
    event.xclient.format = 32;
    std::copy(data.begin(), data.end(), event.xclient.data.l);
    // A manager selects SubstructureRedirect on the root and so receives this. The session
    // selected SubstructureNotify there and gets a copy, which WindowWasCreated discards.
    XSendEvent(display_, DefaultRootWindow(display_), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    Flush();
}

void XSession::RequestMaximise() {
    constexpr long ADD = 1;
    // Both directions travel in one message, so the manager can apply them as a single change.
    SendToRoot(
        "_NET_WM_STATE",
        {ADD, static_cast<long>(XInternAtom(display_, "_NET_WM_STATE_MAXIMIZED_HORZ", False)),
         static_cast<long>(XInternAtom(display_, "_NET_WM_STATE_MAXIMIZED_VERT", False)),
         FROM_USER});
}

void XSession::RequestClose() {
    // Without a manager nobody acts on a message to the root. KillManager resets the kind to NONE,
    // so this also holds after the manager is gone.
    if (managerKind_ == WindowManager::NONE) {
        SendCloseRequest();
        return;
    }
    SendToRoot("_NET_CLOSE_WINDOW", {CurrentTime, FROM_USER});
}

void XSession::DestroyProgramWindow() {
    XDestroyWindow(display_, window_);
    Flush();
}

// The window merely identifies the client: the server closes the program's whole connection,
// whereas DestroyProgramWindow leaves it open.
void XSession::KillProgramClient() {
    XKillClient(display_, window_);
    Flush();
}

void XSession::ResizeWindow(int width, int height) {
    // A manager that redirects the window's configuration receives this as a request and may
    // choose another size.
    XResizeWindow(display_, window_, static_cast<unsigned>(width), static_cast<unsigned>(height));
    Flush();
}

void XSession::UnmapWindow() {
    XUnmapWindow(display_, window_);
    Flush();
}

::testing::AssertionResult XSession::MapWindow() {
    XMapWindow(display_, window_);
    Flush();
    if (!WaitFor([&] {
            XWindowAttributes attributes;
            return XGetWindowAttributes(display_, window_, &attributes) &&
                   attributes.map_state == IsViewable;
        })) {
        return ::testing::AssertionFailure() << "the window is not viewable again";
    }
    return ::testing::AssertionSuccess();
}

void XSession::PassWindowOver() {
    const Rectangle client = ClientGeometry();
    XSetWindowAttributes attributes = {};
    // Keeps a manager from framing or moving the cover, so it lies exactly over the client area.
    attributes.override_redirect = True;
    attributes.background_pixel = WhitePixel(display_, DefaultScreen(display_));
    const Window cover = XCreateWindow(
        display_, DefaultRootWindow(display_), client.x, client.y,
        static_cast<unsigned>(client.width), static_cast<unsigned>(client.height), 0,
        CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(display_, cover);
    Flush();
    // Removing the cover exposes what it hid, so the program may have to redraw. As a child of the
    // root, the cover also counts as a created window in WindowWasCreated.
    XDestroyWindow(display_, cover);
    Flush();
}

void XSession::RequestMaximiseVertically() {
    constexpr long ADD = 1;
    SendToRoot(
        "_NET_WM_STATE",
        {ADD, static_cast<long>(XInternAtom(display_, "_NET_WM_STATE_MAXIMIZED_VERT", False)), 0,
         FROM_USER});
}

// Draws over the program's pixels without causing an Expose event, so the paint stays until the
// program redraws there. The colour is used as a raw pixel value, with no conversion for the
// visual.
void XSession::PaintOnWindow(int x, int y, int width, int height, uint32_t colour) {
    const GC gc = XCreateGC(display_, window_, 0, nullptr);
    XSetForeground(display_, gc, colour);
    XFillRectangle(display_, window_, gc, x, y, static_cast<unsigned>(width),
                   static_cast<unsigned>(height));
    XFreeGC(display_, gc);
    Flush();
}

void XSession::ExposeArea(int x, int y, int width, int height) {
    // The final True asks for Expose events. A width or height of 0 reaches to the window's edge.
    XClearArea(display_, window_, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
               True);
    Flush();
}
