// The X11 backend's door and hall: the connection opened and closed, the
// window made, the server's errors, signals, and the loop that hands each
// message from the server to the room it concerns.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "screen/posix/close_signal.h"
#include "screen/posix/readable_wait.h"
#include "screen/posix/screen_readers.h"
#include "screen/x11/x11.h"

namespace x11 {

X11Client client;

namespace {

const char* const ATOM_NAMES[ATOM_COUNT] = {
#define ATOM_NAME(index, name) name,
    X11_ATOMS(ATOM_NAME)
#undef ATOM_NAME
};

}  // namespace

void BeginRequestCheck() {
    client.check = RequestCheck();
    client.check.first = NextRequest(client.display);
}

bool EndRequestCheck() {
    // An error comes before the reply to any later request.
    if (NextRequest(client.display) != client.check.first) {
        XSync(client.display, False);
    }
    client.check.first = 0;
    return !client.check.refused;
}

std::string RefusedRequest(const RequestCheck& check) {
    char number[16];
    char unnamed[32];
    std::snprintf(number, sizeof(number), "%d", check.request);
    std::snprintf(unnamed, sizeof(unnamed), "request %d", check.request);
    char request[64];
    XGetErrorDatabaseText(client.display, "XRequest", number, unnamed, request, sizeof(request));
    char error[160];
    XGetErrorText(client.display, check.code, error, sizeof(error));
    return std::string(request) + ": " + error;
}

bool AwaitServer(long long remaining) {
    // What Xlib read while flushing or waiting for a reply is there already:
    // the socket has nothing more to wake the poll with.
    if (XQLength(client.display) > 0) {
        return true;
    }
    WatchedDescriptors watched;
    watched.display = client.fd;
    watched.closeSignal = CloseSignalFd();
    WatchScreenReaders(watched);
    return WaitUntilReadable(watched, MonotonicNow() + remaining).display;
}

bool ReadProperty32(Window window, Atom property, Atom type, long limit,
                    std::vector<unsigned long>& items) {
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    items.clear();
    if (XGetWindowProperty(client.display, window, property, 0, limit, False, type, &actualType,
                           &format, &count, &remaining, &data) != Success) {
        return false;
    }
    // Xlib hands 32-bit items over as longs.
    const bool found =
        data != nullptr && format == 32 && (type == AnyPropertyType || actualType == type);
    if (found) {
        const auto* first = reinterpret_cast<const unsigned long*>(data);
        items.assign(first, first + count);
    }
    if (data != nullptr) {
        XFree(data);
    }
    return found;
}

ServerTalk::ServerTalk() {
    EndAtOnceOnSignal(true);
}

ServerTalk::~ServerTalk() {
    EndAtOnceOnSignal(false);
}

bool EndSignalled(ScreenWindow& window) {
    if (!CloseSignalCame()) {
        return false;
    }
    if (!client.closeSignalAnswered) {
        client.closeSignalAnswered = true;
        QueueCloseRequest(window);
    }
    return true;
}

namespace {

[[noreturn]] void EndWithoutWindow(const char* reason) {
    std::fprintf(stderr, "kestrum: %s\n", reason);
    std::fflush(stderr);
    _exit(1);
}

[[noreturn]] int ConnectionLost(Display* /*display*/) {
    EndWithoutWindow("lost the connection to the X display");
}

// The default handler would end the program for any error, also for one
// about a window that went away meanwhile; the program notes the first one
// a check covers and carries on.
void NoteIn(RequestCheck& check, const XErrorEvent& event) {
    if (check.first != 0 && !check.refused && event.serial >= check.first &&
        (check.end == 0 || event.serial < check.end)) {
        check.refused = true;
        check.request = event.request_code;
        check.code = event.error_code;
    }
}

int NoteError(Display* /*display*/, XErrorEvent* event) {
    NoteIn(client.check, *event);
    NoteIn(client.windowCheck, *event);
    return 0;
}

// Xlib writes why a server refused a connection on standard error, over
// several lines; the program says it on one line of its own.
Display* OpenDisplayQuietly(std::string& complaint) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        return XOpenDisplay(nullptr);
    }
    std::fflush(stderr);
    const int savedStderr = dup(STDERR_FILENO);
    dup2(pipeFds[1], STDERR_FILENO);
    close(pipeFds[1]);
    Display* display = XOpenDisplay(nullptr);
    std::fflush(stderr);
    dup2(savedStderr, STDERR_FILENO);
    close(savedStderr);
    char buffer[512];
    const ssize_t length = read(pipeFds[0], buffer, sizeof(buffer));
    close(pipeFds[0]);
    for (ssize_t i = 0; i < length; ++i) {
        const char c = buffer[i];
        if (c == '\n' || c == '\r') {
            if (!complaint.empty() && complaint.back() != ' ') {
                complaint += ' ';
            }
        } else {
            complaint += c;
        }
    }
    while (!complaint.empty() && complaint.back() == ' ') {
        complaint.pop_back();
    }
    return display;
}

void HandlePropertyNotify(ScreenWindow& window, const XPropertyEvent& event) {
    client.lastEventTime = event.time;
    if (HandlePastePart(window, event)) {
        return;
    }
    if (event.atom == client.atoms[NET_WM_STATE]) {
        HandleStateChange();
    } else if (event.window == client.root &&
               (event.atom == client.atoms[NET_SUPPORTING_WM_CHECK] ||
                event.atom == client.atoms[NET_SUPPORTED])) {
        LookForManager();
    } else if (event.window == client.root && event.atom == client.atoms[AT_SPI_BUS]) {
        FollowScreenReadersOnX11();
    }
}

void HandleClientMessage(ScreenWindow& window, XClientMessageEvent& event) {
    if (event.message_type != client.atoms[WM_PROTOCOLS]) {
        return;
    }
    const auto protocol = static_cast<Atom>(event.data.l[0]);
    if (protocol == client.atoms[WM_DELETE_WINDOW]) {
        QueueCloseRequest(window);
    } else if (protocol == client.atoms[NET_WM_PING]) {
        event.window = client.root;
        XSendEvent(client.display, client.root, False,
                   SubstructureNotifyMask | SubstructureRedirectMask,
                   reinterpret_cast<XEvent*>(&event));
    }
}

void HandleConfigure(ScreenWindow& window, const XConfigureEvent& event) {
    // A manager that frames the window tells its place on the screen in a
    // notice of its own; a notice from the server gives it only where the
    // root is the window's parent.
    if (event.send_event || !client.manager.managed) {
        client.presentation.screenX = event.x;
        client.presentation.screenY = event.y;
    }
    if (event.width != client.presentation.surfaceWidth ||
        event.height != client.presentation.surfaceHeight) {
        client.presentation.surfaceWidth = event.width;
        client.presentation.surfaceHeight = event.height;
        client.presentation.surfaceStale = true;
        // The mouse maps through the new placement from the next present on;
        // until then it reads as outside.
        client.presentation.placement = PlacePicture(
            event.width, event.height, window.framebuffer.width, window.framebuffer.height);
        UpdateMouse(window);
    }
}

void HandleEvent(ScreenWindow& window, XEvent& event) {
    switch (event.type) {
        case KeyPress:
            client.lastEventTime = event.xkey.time;
            HandleKeyPress(window, event.xkey);
            break;
        case KeyRelease:
            client.keyboard.keyDown[event.xkey.keycode & 0xFF] = false;
            break;
        case ButtonPress:
            client.lastEventTime = event.xbutton.time;
            HandleButtonPress(window, event.xbutton);
            break;
        case ButtonRelease:
            HandleButtonRelease(window, event.xbutton);
            break;
        case MotionNotify:
            HandleMotion(window, event.xmotion);
            break;
        case EnterNotify:
        case LeaveNotify:
            HandleCrossing(window, event.xcrossing);
            break;
        case FocusIn:
        case FocusOut:
            HandleFocusChange(window, event.xfocus);
            break;
        case KeymapNotify:
            TakeKeysHeld(event.xkeymap);
            break;
        case Expose:
            RepaintExposed(event.xexpose);
            break;
        case MapNotify:
        case UnmapNotify:
            client.presentation.mapped = event.type == MapNotify;
            break;
        case ConfigureNotify:
            HandleConfigure(window, event.xconfigure);
            break;
        case ReparentNotify:
            // A manager frames the window as it comes and gives it back to
            // the root as it goes.
            LookForManager();
            break;
        case MappingNotify:
            XRefreshKeyboardMapping(&event.xmapping);
            client.keyboard.modifiersKnown = false;
            break;
        case ClientMessage:
            HandleClientMessage(window, event.xclient);
            break;
        case PropertyNotify:
            HandlePropertyNotify(window, event.xproperty);
            break;
        case SelectionRequest:
            AnswerSelectionRequest(event.xselectionrequest);
            break;
        case SelectionClear:
            HandleSelectionClear(event.xselectionclear);
            break;
        case SelectionNotify:
            HandleSelectionNotify(window, event.xselection);
            break;
        case DestroyNotify:
            if (event.xdestroywindow.window == client.window) {
                EndWithoutWindow("the window was destroyed by another X client");
            }
            break;
        default:
            break;
    }
}

void HandleQueuedEvents(ScreenWindow& window) {
    while (XQLength(client.display) > 0) {
        XEvent event;
        XNextEvent(client.display, &event);
        HandleEvent(window, event);
        client.unflushed = true;  // most answers to events are requests
    }
}

void Flush() {
    if (client.unflushed) {
        XFlush(client.display);
        client.unflushed = false;
    }
}

// Each is a reply waited for, and none is needed before the first frame:
// the detectable auto-repeat before the first key is held, and the manager
// before anything asks it (full screen looks for it again anyway).
void SettleOnceShown() {
    if (client.settled || !PictureShown()) {
        return;
    }
    client.settled = true;
    SetUpKeyboard();
    LookForManager();
    FollowScreenReadersOnX11();
}

// Ends the program where the server refused to make the window or what it
// is drawn with; the check is over once the server is known to have carried
// out the last of those requests.
void CheckWindowMade() {
    RequestCheck& check = client.windowCheck;
    if (check.first == 0) {
        return;
    }
    if (check.refused) {
        const std::string reason =
            "cannot open the window: the X server refused " + RefusedRequest(check);
        EndWithoutWindow(reason.c_str());
    }
    if (LastKnownRequestProcessed(client.display) + 1 >= check.end) {
        check = RequestCheck();
    }
}

// One turn of the loop. What Xlib has queued (read by the sleep before, or
// while flushing or awaiting a reply since) is handled without sleeping;
// the picture follows, so that a window resized or exposed meanwhile shows
// it again at once; then what both asked of the server goes out.
void Turn(ScreenWindow& window) {
    HandleQueuedEvents(window);
    CheckWindowMade();
    Present(window);
    Flush();
    SettleOnceShown();
    ServeScreenReadersOnX11(window);
}

// Handles messages as they come until `deadline`, sleeping on the display
// connection in between and reading it only when the server sent something.
// A wait with no time left reads nothing new: it follows the sleep that
// has just read the connection, as a key poll does.
void HandleMessagesUntil(ScreenWindow& window, long long deadline) {
    for (;;) {
        if (EndSignalled(window)) {
            return;
        }
        Turn(window);
        const long long now = MonotonicNow();
        CheckPasteTime(now);
        CheckRestoreTime(now);
        if (now >= deadline) {
            return;
        }
        EndAtOnceOnSignal(false);
        const bool ready = AwaitServer(deadline - now);
        EndAtOnceOnSignal(true);
        if (ready) {
            // Reads what is there; a closed connection ends the program.
            XEventsQueued(client.display, QueuedAfterReading);
        }
    }
}

// Ready for the next open, as before the first.
void Forget() {
    client = X11Client();
}

// The window and what it is drawn with: its colour map, its graphics
// context and the picture's pixmap. The program can do nothing without any
// of them. Nothing waits for the server to make them: the first frame
// would wait a round trip longer. Their check is answered in the loop
// (CheckWindowMade), as the server gets to them.
void MakeWindow(ScreenWindow& window) {
    Display* display = client.display;
    const Presentation& presentation = client.presentation;
    client.windowCheck = RequestCheck();
    client.windowCheck.first = NextRequest(display);
    CreateColormap();
    XSetWindowAttributes attributes = {};
    attributes.background_pixmap = None;  // the program paints it all
    attributes.border_pixel = 0;
    attributes.colormap = presentation.colormap;
    attributes.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                            PointerMotionMask | EnterWindowMask | LeaveWindowMask |
                            FocusChangeMask | KeymapStateMask | ExposureMask | StructureNotifyMask |
                            PropertyChangeMask;
    attributes.cursor = None;  // the parent's, the arrow
    client.window = XCreateWindow(
        display, client.root, client.manager.windowed.x, client.manager.windowed.y,
        static_cast<unsigned>(presentation.surfaceWidth),
        static_cast<unsigned>(presentation.surfaceHeight), 0, presentation.depth, InputOutput,
        presentation.visual, CWBackPixmap | CWBorderPixel | CWColormap | CWEventMask, &attributes);
    // Copies come from a pixmap, which is always whole: no exposure events.
    // The bars are filled with the foreground: black, pixel 0 of a
    // true-colour visual.
    XGCValues values = {};
    values.graphics_exposures = False;
    values.foreground = 0;
    client.gc = XCreateGC(display, client.window, GCGraphicsExposures | GCForeground, &values);
    CreatePixmap(window.framebuffer);
    client.windowCheck.end = NextRequest(display);
}

// The display closed again where no window could be shown on it.
OpenResult GiveUp() {
    RemoveCloseSignals();  // the module is unloaded, its handler with it
    DestroyImage();
    XCloseDisplay(client.display);
    Forget();
    return OpenResult::Failed;
}

OpenResult OpenWindow(ScreenWindow& window, std::string& error) {
    InstallCloseSignals();
    XSetIOErrorHandler(ConnectionLost);
    std::string complaint;
    client.display = OpenDisplayQuietly(complaint);
    if (client.display == nullptr) {
        RemoveCloseSignals();  // the module is unloaded, its handler with it
        const std::string name = EnvironmentValue("DISPLAY");
        error = name.empty() ? "no X display (DISPLAY is not set)"
                             : "cannot connect to X display \"" + name + "\"" +
                                   (complaint.empty() ? "" : " (" + complaint + ")");
        // A server that answered and refused the connection is the display
        // the user meant: its refusal is the reason given, not the absence
        // of some other display.
        return complaint.empty() ? OpenResult::NoDisplay : OpenResult::Failed;
    }
    XSetErrorHandler(NoteError);
    Display* display = client.display;
    client.fd = ConnectionNumber(display);
    client.root = DefaultRootWindow(display);
    const StartingScreen start = ReadStartingScreen(display, client.root, [&] {
        XInternAtoms(display, const_cast<char**>(ATOM_NAMES), ATOM_COUNT, False, client.atoms);
    });
    if (!ChooseVisual(error)) {
        return GiveUp();
    }

    const int scale = window.scale > 0 ? window.scale : DesktopScale(display);
    client.presentation.surfaceWidth = window.framebuffer.width * scale;
    client.presentation.surfaceHeight = window.framebuffer.height * scale;
    // Property changes on the root tell of a manager's coming and going.
    XSelectInput(display, client.root, PropertyChangeMask);
    client.manager.monitorsOpcode = start.monitorsOpcode;
    client.manager.windowed = CentredOn(StartingMonitor(start), client.presentation.surfaceWidth,
                                        client.presentation.surfaceHeight);
    client.presentation.screenX = client.manager.windowed.x;
    client.presentation.screenY = client.manager.windowed.y;
    MakeWindow(window);
    SetIdentity(window.title);
    SetSizeHints(true);
    XMapRaised(display, client.window);
    client.presentation.placement =
        PlacePicture(client.presentation.surfaceWidth, client.presentation.surfaceHeight,
                     window.framebuffer.width, window.framebuffer.height);
    client.presentation.surfaceStale = true;
    XFlush(display);
    return OpenResult::Opened;
}

OpenResult Open(ScreenWindow& window, OpenError& error) {
    ServerTalk talk;
    std::string reason;
    const OpenResult result = OpenWindow(window, reason);
    SetOpenError(error, reason);
    return result;
}

void Wait(ScreenWindow& window, int milliseconds) {
    ServerTalk talk;
    HandleMessagesUntil(window, MonotonicNow() + std::max(milliseconds, 0) * 1000000LL);
}

// The desktop's bell stands for the tone; the wait keeps its length.
void Beep(ScreenWindow& window, int /*hertz*/, int milliseconds) {
    ServerTalk talk;
    if (EndSignalled(window)) {
        return;
    }
    XBell(client.display, 0);
    HandleMessagesUntil(window, MonotonicNow() + std::max(milliseconds, 0) * 1000000LL);
}

// After a signal the process ends without a word more to the server.
void Close(ScreenWindow& /*window*/) {
    ServerTalk talk;
    if (CloseSignalCame()) {
        return;
    }
    ChangeFullScreen(FullScreenEvent::Leave);
    DestroyImage();
    HandOverClipboard();
    StopFollowingScreenReaders();
    XDestroyWindow(client.display, client.window);
    XFreeGC(client.display, client.gc);
    XCloseDisplay(client.display);
    Forget();
}

}  // namespace

}  // namespace x11

const WindowBackend X11_BACKEND = {x11::Open,           x11::Wait, x11::Beep, x11::RequestClipboard,
                                   x11::WriteClipboard, x11::Close};

extern "C" __attribute__((visibility("default"))) const WindowBackend* KestrumX11Backend() {
    return &X11_BACKEND;
}
