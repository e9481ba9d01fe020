// A window manager of the tests' own, as small as EWMH allows: it frames
// each window without decorations, keeps full screen and the two maximised
// states, and closes windows on request. Unlike a real manager it can be
// told to misbehave:
//
//     stand_in_manager [--ignore-first-leave] [--ping]
//
// --ignore-first-leave: the first request to leave full screen goes
// unanswered, as a manager busy with the window may leave it.
// --ping: each window framed is pinged, as managers do to tell a program
// that hangs; "pong" on standard output for each answer that comes back to
// the root naming the window and the ping's time, "stray pong" with what
// came for any other.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

namespace {

// The action of a _NET_WM_STATE message, as data.l[0] carries it. ChangeState takes any value
// other than toggle and add for a removal.
constexpr long STATE_REMOVE = 0;
constexpr long STATE_ADD = 1;
constexpr long STATE_TOGGLE = 2;

struct Geometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// One framed window. The map below keys it by the window itself; the frame is the parent Manage
// creates for it and Forget destroys.
struct Client {
    Window frame = 0;
    Geometry windowed;  // before full screen or maximising
    // Empty means plainly windowed: only then are configure requests honoured. PublishStates
    // copies the list as it stands into the window's _NET_WM_STATE.
    std::vector<Atom> states;
};

Display* display = nullptr;
Window root = 0;
std::map<Window, Client> clients;
bool ignoreFirstLeave = false;
bool ping = false;
// Each ping's own time, so that an answer must echo the ping it answers.
long pingTime = 0;

Atom wmState, fullScreen, maximisedVertically, maximisedHorizontally, wmProtocols, deleteWindow,
    closeWindow, netWmPing;

// A window may be destroyed between the event that names it and the request that answers it.
// Xlib's default handler would end the manager on such an error; here the failed request simply
// has no effect.
int IgnoreError(Display* /*display*/, XErrorEvent* /*event*/) {
    return 0;
}

// Asked of the server at each call, so a root whose size has changed is measured afresh.
Geometry ScreenGeometry() {
    Window unusedRoot = 0;
    int x = 0;
    int y = 0;
    unsigned width = 0;
    unsigned height = 0;
    unsigned border = 0;
    unsigned depth = 0;
    XGetGeometry(display, root, &unusedRoot, &x, &y, &width, &height, &border, &depth);
    return {0, 0, static_cast<int>(width), static_cast<int>(height)};
}

// The position comes from the frame and the size from the window, because inside its frame the
// window itself lies at 0, 0. Where a query fails, its half stays zero.
Geometry ClientGeometry(const Client& client, Window window) {
    Geometry geometry;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, client.frame, &attributes)) {
        geometry.x = attributes.x;
        geometry.y = attributes.y;
    }
    if (XGetWindowAttributes(display, window, &attributes)) {
        geometry.width = attributes.width;
        geometry.height = attributes.height;
    }
    return geometry;
}

// Without decorations the frame and the window share one size. The frame takes the place on the
// screen and the window fills it from 0, 0; moving only one of them would clip the window or leave
// a bare strip.
void Place(const Client& client, Window window, const Geometry& geometry) {
    XMoveResizeWindow(display, client.frame, geometry.x, geometry.y,
                      static_cast<unsigned>(geometry.width),
                      static_cast<unsigned>(geometry.height));
    XMoveResizeWindow(display, window, 0, 0, static_cast<unsigned>(geometry.width),
                      static_cast<unsigned>(geometry.height));
}

bool Has(const Client& client, Atom state) {
    return std::find(client.states.begin(), client.states.end(), state) != client.states.end();
}

// Replaces the whole list, so a state that has been left disappears from the property. Xlib takes
// format 32 items as an array of longs, which is what a vector of Atom holds.
void PublishStates(const Client& client, Window window) {
    XChangeProperty(display, window, wmState, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(client.states.data()),
                    static_cast<int>(client.states.size()));
}

void Ping(Window window) {
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = wmProtocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(netWmPing);
    event.xclient.data.l[1] = ++pingTime;
    event.xclient.data.l[2] = static_cast<long>(window);
    XSendEvent(display, window, False, NoEventMask, &event);
}

void HearPong(const XClientMessageEvent& message) {
    const auto window = static_cast<Window>(message.data.l[2]);
    if (message.window == root && clients.count(window) != 0 && message.data.l[1] <= pingTime &&
        message.data.l[1] > 0) {
        std::printf("pong\n");
    } else {
        std::printf("stray pong: on window 0x%lx, naming 0x%lx, time %ld\n", message.window, window,
                    message.data.l[1]);
    }
    std::fflush(stdout);
}

void Manage(Window window) {
    if (clients.count(window) != 0) {
        XMapWindow(display, window);
        return;
    }
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.override_redirect) {
        XMapWindow(display, window);
        return;
    }
    Client client;
    client.frame = XCreateSimpleWindow(display, root, attributes.x, attributes.y,
                                       static_cast<unsigned>(attributes.width),
                                       static_cast<unsigned>(attributes.height), 0, 0, 0);
    XSelectInput(display, client.frame, SubstructureRedirectMask | SubstructureNotifyMask);
    XAddToSaveSet(display, window);
    XReparentWindow(display, window, client.frame, 0, 0);
    XSelectInput(display, window, StructureNotifyMask);
    XMapWindow(display, window);
    XMapWindow(display, client.frame);
    const Atom actions[] = {XInternAtom(display, "_NET_WM_ACTION_FULLSCREEN", False),
                            XInternAtom(display, "_NET_WM_ACTION_MAXIMIZE_HORZ", False),
                            XInternAtom(display, "_NET_WM_ACTION_MAXIMIZE_VERT", False),
                            XInternAtom(display, "_NET_WM_ACTION_CLOSE", False)};
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_ALLOWED_ACTIONS", False),
                    XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(actions),
                    sizeof(actions) / sizeof(actions[0]));
    clients[window] = client;
    if (ping) {
        Ping(window);
    }
}

// The end of a window is reported twice, through its own mask and through its frame's. The second
// report, like the one for the destroyed frame, finds no entry and does nothing.
void Forget(Window window) {
    const auto found = clients.find(window);
    if (found != clients.end()) {
        XDestroyWindow(display, found->second.frame);
        clients.erase(found);
    }
}

// A window in full screen or maximised keeps the size its state gives it.
void HandleConfigureRequest(const XConfigureRequestEvent& request) {
    const auto found = clients.find(request.window);
    if (found == clients.end()) {
        XWindowChanges changes = {};
        changes.x = request.x;
        changes.y = request.y;
        changes.width = request.width;
        changes.height = request.height;
        // Position and size pass through as asked; the mask drops border width and stacking, for
        // which changes holds no values.
        XConfigureWindow(
            display, request.window,
            static_cast<unsigned>(request.value_mask) & (CWX | CWY | CWWidth | CWHeight), &changes);
        return;
    }
    Client& client = found->second;
    Geometry geometry = ClientGeometry(client, request.window);
    // Fields the request leaves out keep their present value: a window at 100, 50 that asks only
    // for 640 by 480 stays at 100, 50. With a state set nothing is taken over, and the current
    // geometry is applied again.
    if (client.states.empty()) {
        if ((request.value_mask & CWX) != 0)
            geometry.x = request.x;
        if ((request.value_mask & CWY) != 0)
            geometry.y = request.y;
        if ((request.value_mask & CWWidth) != 0)
            geometry.width = request.width;
        if ((request.value_mask & CWHeight) != 0)
            geometry.height = request.height;
    }
    Place(client, request.window, geometry);
    // The window learns where it lies even where nothing moved.
    XEvent notify = {};
    notify.xconfigure.type = ConfigureNotify;
    notify.xconfigure.event = request.window;
    notify.xconfigure.window = request.window;
    // These are root coordinates. The server's own ConfigureNotify would give the place within the
    // frame, which is 0, 0 wherever the frame lies.
    notify.xconfigure.x = geometry.x;
    notify.xconfigure.y = geometry.y;
    notify.xconfigure.width = geometry.width;
    notify.xconfigure.height = geometry.height;
    XSendEvent(display, request.window, False, StructureNotifyMask, &notify);
}

void ChangeState(Window window, Client& client, long action, Atom state) {
    // Also turns away the zero that fills the second slot of a message naming a single state.
    if (state != fullScreen && state != maximisedVertically && state != maximisedHorizontally) {
        return;
    }
    const bool has = Has(client, state);
    const bool wanted = action == STATE_TOGGLE ? !has : action == STATE_ADD;
    if (wanted == has) {
        return;
    }
    // Reached only when full screen would really be left, so a removal sent while windowed does
    // not use up the flag. Nothing is moved or published, and the next such request is obeyed.
    if (!wanted && state == fullScreen && ignoreFirstLeave) {
        ignoreFirstLeave = false;
        return;
    }
    // Saved only on the way from no state to the first. A maximised window that then enters full
    // screen keeps its original geometry here instead of the screen's size.
    if (client.states.empty()) {
        client.windowed = ClientGeometry(client, window);
    }
    if (wanted) {
        client.states.push_back(state);
    } else {
        client.states.erase(std::find(client.states.begin(), client.states.end(), state));
    }
    const Geometry screen = ScreenGeometry();
    // Worked out afresh from the saved geometry and the remaining states, so the order of leaving
    // them does not matter. On a 1024 by 768 screen, a 320 by 240 window at 100, 50 maximised only
    // vertically gets 100, 0 and 320 by 768.
    Geometry geometry = client.windowed;
    if (Has(client, fullScreen)) {
        geometry = screen;
    } else {
        if (Has(client, maximisedVertically)) {
            geometry.y = 0;
            geometry.height = screen.height;
        }
        if (Has(client, maximisedHorizontally)) {
            geometry.x = 0;
            geometry.width = screen.width;
        }
    }
    Place(client, window, geometry);
    // Published after the move: the server takes requests in order, so whoever sees the property
    // change finds the new size in place.
    PublishStates(client, window);
}

void HandleClientMessage(const XClientMessageEvent& message) {
    if (message.message_type == wmProtocols && message.format == 32 &&
        static_cast<Atom>(message.data.l[0]) == netWmPing) {
        HearPong(message);
        return;
    }
    const auto found = clients.find(message.window);
    if (found == clients.end()) {
        return;
    }
    if (message.message_type == wmState) {
        ChangeState(message.window, found->second, message.data.l[0],
                    static_cast<Atom>(message.data.l[1]));
        ChangeState(message.window, found->second, message.data.l[0],
                    static_cast<Atom>(message.data.l[2]));
    } else if (message.message_type == closeWindow) {
        XEvent request = {};
        request.xclient.type = ClientMessage;
        request.xclient.window = message.window;
        request.xclient.message_type = wmProtocols;
        request.xclient.format = 32;
        request.xclient.data.l[0] = static_cast<long>(deleteWindow);
        request.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, message.window, False, NoEventMask, &request);
    }
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--ignore-first-leave") == 0) {
            ignoreFirstLeave = true;
        } else if (std::strcmp(argv[i], "--ping") == 0) {
            ping = true;
        } else {
            std::fprintf(stderr, "stand_in_manager: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "stand_in_manager: no display\n");
        return 1;
    }
    root = DefaultRootWindow(display);
    wmState = XInternAtom(display, "_NET_WM_STATE", False);
    fullScreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
    maximisedVertically = XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False);
    maximisedHorizontally = XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
    wmProtocols = XInternAtom(display, "WM_PROTOCOLS", False);
    deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    closeWindow = XInternAtom(display, "_NET_CLOSE_WINDOW", False);
    netWmPing = XInternAtom(display, "_NET_WM_PING", False);

    XSelectInput(display, root, SubstructureRedirectMask | SubstructureNotifyMask);
    XSync(display, False);
    XSetErrorHandler(IgnoreError);
    const Window check = XCreateSimpleWindow(display, root, -1, -1, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display, XInternAtom(display, "WM_S0", False), check, CurrentTime);
    const Atom checkAtom = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    for (const Window window : {check, root}) {
        XChangeProperty(display, window, checkAtom, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&check), 1);
    }
    const Atom supported[] = {wmState, fullScreen, maximisedVertically, maximisedHorizontally,
                              closeWindow};
    XChangeProperty(display, root, XInternAtom(display, "_NET_SUPPORTED", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(supported),
                    sizeof(supported) / sizeof(supported[0]));
    XSync(display, False);
    // Windows mapped before it started are framed as a real manager does.
    Window unusedRoot = 0;
    Window unusedParent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, root, &unusedRoot, &unusedParent, &children, &count)) {
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes attributes;
            if (children[i] != check && XGetWindowAttributes(display, children[i], &attributes) &&
                attributes.map_state == IsViewable) {
                Manage(children[i]);
            }
        }
        if (children != nullptr) {
            XFree(children);
        }
    }
    XSync(display, False);

    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        switch (event.type) {
            case MapRequest:
                Manage(event.xmaprequest.window);
                break;
            case ConfigureRequest:
                HandleConfigureRequest(event.xconfigurerequest);
                break;
            case ClientMessage:
                HandleClientMessage(event.xclient);
                break;
            case UnmapNotify:
                if (event.xunmap.event != root && clients.count(event.xunmap.window) != 0) {
                    XUnmapWindow(display, clients[event.xunmap.window].frame);
                }
                break;
            case DestroyNotify:
                Forget(event.xdestroywindow.window);
                break;
            default:
                break;
        }
        XFlush(display);
    }
}
