// The window manager, as it comes and goes, and what the window asks of
// it: where the window goes on which monitor, its size hints, and full
// screen with the way back from it.
#include <algorithm>

#include "screen/x11/x11.h"

namespace x11 {

namespace {

ManagerState& manager = client.manager;

// How long a manager may take to give back the window's place and size after
// full screen before the window asks for them itself.
constexpr long long RESTORE_PATIENCE_NS = 300000000LL;

// _NET_WM_STATE's actions.
constexpr long STATE_REMOVE = 0;
constexpr long STATE_ADD = 1;

// The window a property of type WINDOW names, or 0; also 0 where `window`
// itself is gone.
Window PropertyWindow(Window window, Atom property) {
    std::vector<unsigned long> named;
    if (!ReadProperty32(window, property, XA_WINDOW, 1, named) || named.size() != 1) {
        return 0;
    }
    return named[0];
}

// Whether an EWMH window manager runs, and whether it knows full screen. A
// manager that was killed leaves its check on the root behind, naming a
// window that no longer exists.
void ReadManager() {
    const Atom checkAtom = client.atoms[NET_SUPPORTING_WM_CHECK];
    const Window check = PropertyWindow(client.root, checkAtom);
    manager.managed = check != 0 && PropertyWindow(check, checkAtom) == check;
    manager.managerFullScreen = false;
    if (!manager.managed) {
        return;
    }
    std::vector<unsigned long> supported;
    if (ReadProperty32(client.root, client.atoms[NET_SUPPORTED], XA_ATOM, 4096, supported)) {
        manager.managerFullScreen =
            std::find(supported.begin(), supported.end(), client.atoms[NET_WM_STATE_FULLSCREEN]) !=
            supported.end();
    }
}

// The screen as it is now: xrandr may have resized it since the connection
// was opened, which Xlib's record of the screen does not follow.
Area ScreenArea() {
    Window root = 0;
    int x = 0;
    int y = 0;
    unsigned width = 0;
    unsigned height = 0;
    unsigned border = 0;
    unsigned depth = 0;
    XGetGeometry(client.display, client.root, &root, &x, &y, &width, &height, &border, &depth);
    return {0, 0, static_cast<int>(width), static_cast<int>(height)};
}

// The monitor `region` lies on, as the server lists its monitors now; the
// screen, asked for only then, where it lists none.
Area MonitorOf(const Area& region) {
    const std::vector<Area> monitors =
        ReadMonitors(client.display, manager.monitorsOpcode, client.root);
    return ChooseMonitor(monitors, region, monitors.empty() ? ScreenArea() : Area());
}

}  // namespace

Area StartingMonitor(const StartingScreen& start) {
    const bool screenNeeded = start.monitors.empty() || !start.pointerOnScreen;
    const Area screen = screenNeeded ? ScreenArea() : Area();
    // On another screen of the display: this one's centre stands for it.
    const Area pointer = start.pointerOnScreen ? Area{start.pointerX, start.pointerY, 1, 1}
                                               : Area{screen.width / 2, screen.height / 2, 1, 1};
    return ChooseMonitor(start.monitors, pointer, start.monitors.empty() ? screen : Area());
}

void SetSizeHints(bool fixed) {
    XSizeHints* hints = XAllocSizeHints();
    if (hints == nullptr) {
        return;
    }
    // Static gravity: a position asked for is the client area's own, not
    // that of the manager's frame around it.
    hints->flags = PWinGravity | PPosition;
    hints->win_gravity = StaticGravity;
    hints->x = manager.windowed.x;
    hints->y = manager.windowed.y;
    if (fixed) {
        hints->flags |= PMinSize | PMaxSize;
        hints->min_width = hints->max_width = manager.windowed.width;
        hints->min_height = hints->max_height = manager.windowed.height;
    }
    XSetWMNormalHints(client.display, client.window, hints);
    XFree(hints);
}

namespace {

Area ClientGeometry() {
    Area geometry;
    Window child = 0;
    XTranslateCoordinates(client.display, client.window, client.root, 0, 0, &geometry.x,
                          &geometry.y, &child);
    geometry.width = client.presentation.surfaceWidth;
    geometry.height = client.presentation.surfaceHeight;
    return geometry;
}

void SendWindowState(long action, Atom first, Atom second = None) {
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = client.window;
    event.xclient.message_type = client.atoms[NET_WM_STATE];
    event.xclient.format = 32;
    event.xclient.data.l[0] = action;
    event.xclient.data.l[1] = static_cast<long>(first);
    event.xclient.data.l[2] = static_cast<long>(second);
    event.xclient.data.l[3] = 1;  // a normal application
    XSendEvent(client.display, client.root, False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

// The window's states as the manager last set them.
std::vector<unsigned long> WindowStates() {
    std::vector<unsigned long> states;
    ReadProperty32(client.window, client.atoms[NET_WM_STATE], XA_ATOM, 64, states);
    return states;
}

bool HasState(const std::vector<unsigned long>& states, AtomIndex state) {
    return std::find(states.begin(), states.end(), client.atoms[state]) != states.end();
}

ManagerView ViewOfManager() {
    ManagerView view;
    view.present = manager.managed;
    view.knowsFullScreen = manager.managerFullScreen;
    return view;
}

void MoveResize(const Area& area) {
    XMoveResizeWindow(client.display, client.window, area.x, area.y,
                      static_cast<unsigned>(area.width), static_cast<unsigned>(area.height));
}

void AwaitRestore() {
    manager.restoreDeadline = MonotonicNow() + RESTORE_PATIENCE_NS;
}

void AskManagerToLeave() {
    SendWindowState(STATE_REMOVE, client.atoms[NET_WM_STATE_FULLSCREEN]);
    // One that kept the window maximised under full screen would give it
    // back at its maximised place.
    if (manager.fullScreen.maximized) {
        SendWindowState(STATE_REMOVE, client.atoms[NET_WM_STATE_MAXIMIZED_VERT],
                        client.atoms[NET_WM_STATE_MAXIMIZED_HORZ]);
    }
    AwaitRestore();
    XFlush(client.display);
}

// The windowed size is the picture's at its factor, whatever the surface
// is now. A window a manager maximised lies where the manager put it,
// stretched or not: the place before stays the one to come back to.
void RecordPlace() {
    const Area now = ClientGeometry();
    if (!manager.fullScreen.maximized && now.width == manager.windowed.width &&
        now.height == manager.windowed.height) {
        manager.windowed = now;
    }
}

void Carry(const FullScreenStep& step) {
    if (step.recordsPlace) {
        RecordPlace();
    }
    switch (step.action) {
        case FullScreenAction::Nothing:
            break;
        case FullScreenAction::AskManagerToEnter:
            // A fixed size would keep some managers from covering the
            // screen, so it is lifted for the while.
            SetSizeHints(false);
            SendWindowState(STATE_ADD, client.atoms[NET_WM_STATE_FULLSCREEN]);
            XFlush(client.display);
            break;
        case FullScreenAction::CoverMonitor:
            MoveResize(MonitorOf(manager.windowed));
            XRaiseWindow(client.display, client.window);
            XFlush(client.display);
            break;
        case FullScreenAction::AskManagerToLeave:
            AskManagerToLeave();
            break;
        case FullScreenAction::LeaveOurselves:
            SetSizeHints(true);
            MoveResize(manager.windowed);
            AwaitRestore();
            XFlush(client.display);
            break;
        case FullScreenAction::RestorePlace:
            // The place and size the window had, where the way back, given
            // the time, did not bring them.
            SetSizeHints(true);
            if (!(ClientGeometry() == manager.windowed)) {
                MoveResize(manager.windowed);
            }
            XFlush(client.display);
            break;
        case FullScreenAction::UnmaximizeThenEnter:
            SendWindowState(STATE_REMOVE, client.atoms[NET_WM_STATE_MAXIMIZED_VERT],
                            client.atoms[NET_WM_STATE_MAXIMIZED_HORZ]);
            ChangeFullScreen(FullScreenEvent::Enter);
            break;
    }
}

void Decide(FullScreenEvent event, const ManagerView& view) {
    const FullScreenStep step = DecideFullScreen(manager.fullScreen, event, view);
    manager.fullScreen = step.next;
    Carry(step);
}

}  // namespace

void LookForManager() {
    const bool wasManaged = manager.managed;
    ReadManager();
    if (wasManaged && !manager.managed) {
        ManagerView view = ViewOfManager();
        const Area now = ClientGeometry();
        view.windowCoversMonitor = now == MonitorOf(now);
        Decide(FullScreenEvent::ManagerLeft, view);
    }
}

void ChangeFullScreen(FullScreenEvent event) {
    if (event == FullScreenEvent::Enter) {
        // Managers come and go, and a killed one says nothing of it.
        LookForManager();
    }
    Decide(event, ViewOfManager());
}

void ToggleFullScreen() {
    // A manager gone since may have taken full screen with it.
    LookForManager();
    Decide(manager.fullScreen.fullScreen ? FullScreenEvent::Leave : FullScreenEvent::Enter,
           ViewOfManager());
}

void HandleStateChange() {
    const std::vector<unsigned long> states = WindowStates();
    ManagerView view = ViewOfManager();
    view.reportsFullScreen = HasState(states, NET_WM_STATE_FULLSCREEN);
    view.reportsMaximized = HasState(states, NET_WM_STATE_MAXIMIZED_VERT) ||
                            HasState(states, NET_WM_STATE_MAXIMIZED_HORZ);
    Decide(FullScreenEvent::StatesChanged, view);
}

void CheckRestoreTime(long long now) {
    if (!manager.fullScreen.restoring || now < manager.restoreDeadline) {
        return;
    }
    ManagerView view = ViewOfManager();
    view.reportsFullScreen = manager.managed && HasState(WindowStates(), NET_WM_STATE_FULLSCREEN);
    Decide(FullScreenEvent::RestoreTimeUp, view);
}

}  // namespace x11
