// The window on X11, through Xlib. Everything runs on the program's thread:
// the runtime calls that sleep or poll read the display connection, and
// between them nothing here runs.
//
// Xlib rather than XCB: it brings the resource database (Xft.dpi), the
// keyboard's XKB map with its level lookup and MIT-SHM in two small
// libraries, where XCB needs one library for each of them.

// Xlib's own Window would hide the runtime's: here it is XWindow.
#define Window XWindow
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>
#undef Window
#include <poll.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "assets/icon.h"
#include "backend.h"
#include "codepage.h"
#include "key_table.h"
#include "placement.h"

namespace {

constexpr int DESKTOP_DPI = 96;
constexpr long long PASTE_PATIENCE_NS = 1000000000LL;
// How long a clipboard manager may take to store the copied text at exit.
constexpr long long HAND_OVER_PATIENCE_NS = 1000000000LL;
// How long a manager may take to give back the window's place and size after
// full screen before the window asks for them itself.
constexpr long long RESTORE_PATIENCE_NS = 300000000LL;
constexpr int RESTORE_REQUESTS = 3;
constexpr int WHEEL_UP = 4;
constexpr int WHEEL_DOWN = 5;

enum AtomIndex {
    CLIPBOARD,
    UTF8_STRING,
    TARGETS,
    TEXT,
    TEXT_PLAIN_UTF8,
    INCR,
    PASTE_PROPERTY,
    WM_PROTOCOLS,
    WM_DELETE_WINDOW,
    NET_WM_PING,
    NET_WM_NAME,
    NET_WM_ICON_NAME,
    NET_WM_PID,
    NET_WM_ICON,
    NET_WM_STATE,
    NET_WM_STATE_FULLSCREEN,
    NET_WM_STATE_MAXIMIZED_VERT,
    NET_WM_STATE_MAXIMIZED_HORZ,
    NET_WM_WINDOW_TYPE,
    NET_WM_WINDOW_TYPE_NORMAL,
    NET_SUPPORTED,
    NET_SUPPORTING_WM_CHECK,
    TIMESTAMP,
    MULTIPLE,
    ATOM_PAIR,
    CLIPBOARD_MANAGER,
    SAVE_TARGETS,
    SAVE_PROPERTY,
    TIME_PROPERTY,
    ATOM_COUNT
};

const char* const ATOM_NAMES[ATOM_COUNT] = {
    "CLIPBOARD",
    "UTF8_STRING",
    "TARGETS",
    "TEXT",
    "text/plain;charset=utf-8",
    "INCR",
    "KESTRUM_PASTE",
    "WM_PROTOCOLS",
    "WM_DELETE_WINDOW",
    "_NET_WM_PING",
    "_NET_WM_NAME",
    "_NET_WM_ICON_NAME",
    "_NET_WM_PID",
    "_NET_WM_ICON",
    "_NET_WM_STATE",
    "_NET_WM_STATE_FULLSCREEN",
    "_NET_WM_STATE_MAXIMIZED_VERT",
    "_NET_WM_STATE_MAXIMIZED_HORZ",
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_NORMAL",
    "_NET_SUPPORTED",
    "_NET_SUPPORTING_WM_CHECK",
    "TIMESTAMP",
    "MULTIPLE",
    "ATOM_PAIR",
    "CLIPBOARD_MANAGER",
    "SAVE_TARGETS",
    "KESTRUM_SAVE",
    "KESTRUM_TIME",
};

// _NET_WM_STATE's actions.
constexpr long STATE_REMOVE = 0;
constexpr long STATE_ADD = 1;

// How a channel of 0x00RRGGBB lands in a pixel of the window's visual.
struct Channel {
    int shift = 0;  // of the channel's highest bit, from bit 0
    int bits = 8;
};

using Geometry = Area;

struct Paste {
    bool waiting = false;
    bool incremental = false;
    bool triedString = false;  // the owner had no UTF-8, so Latin-1 was asked for
    Atom type = None;
    long long deadline = 0;
    std::string bytes;
};

struct ComposeStateUnref {
    void operator()(xkb_compose_state* state) const { xkb_compose_state_unref(state); }
};
using ComposeState = std::unique_ptr<xkb_compose_state, ComposeStateUnref>;

struct Backend {
    Display* display = nullptr;
    int fd = -1;
    XWindow window = 0;
    XWindow root = 0;
    Visual* visual = nullptr;
    int depth = 0;
    Colormap colormap = 0;
    GC gc = nullptr;
    Atom atoms[ATOM_COUNT] = {};
    bool nativePixels = false;  // the visual takes 0x00RRGGBB as it is
    Channel red, green, blue;

    // The picture as the window shows it, at the placement's factor.
    XImage* image = nullptr;
    XShmSegmentInfo shm = {};
    bool shmAvailable = false;
    bool shmAttached = false;
    int surfaceWidth = 0;
    int surfaceHeight = 0;
    bool surfaceStale = true;         // exposed, resized or never drawn
    std::vector<uint32_t> presented;  // the picture the image shows
    Placement placement;
    int imageSurfaceWidth = 0;  // the surface the image was placed on
    int imageSurfaceHeight = 0;
    bool imageMemoryLacking = false;  // said once

    bool managed = false;  // a window manager that speaks EWMH runs
    bool managerFullScreen = false;
    bool fullScreen = false;
    bool fullScreenByManager = false;  // how the window went full screen
    bool listsMonitors = false;        // the server says where its monitors lie
    Geometry windowed;                 // where the window was before full screen
    bool restoring = false;
    long long restoreDeadline = 0;
    int restoreRequests = 0;

    bool focused = false;
    bool pointerInside = false;
    int pointerX = 0;  // window coordinates
    int pointerY = 0;
    int wheel = 0;
    int buttons = 0;
    bool keyDown[256] = {};
    bool detectableRepeat = false;
    unsigned numLockMask = 0;
    unsigned altMask = 0;
    bool modifiersKnown = false;
    ComposeState compose;  // none where the locale has no compose sequences
    Time lastEventTime = CurrentTime;

    // Requests wait in Xlib's buffer until flushed; flushing also reads the
    // connection, which an idle pass has no need of.
    bool unflushed = false;

    bool ownClipboard = false;
    Time clipboardTime = CurrentTime;  // when the selection became ours
    std::string copied;                // UTF-8
    Paste paste;

    bool closeSignalAnswered = false;
};

Backend backend;
volatile sig_atomic_t closeSignalled = 0;
// Set while a runtime call may be talking to the server.
volatile sig_atomic_t talkingToServer = 0;

long long Now() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

// SIGINT and SIGTERM arrive as the close request. A server that is stopped
// or stuck must not keep the program from ending, though, and any Xlib call
// may wait on it for good: a write once the connection's buffer is full, a
// read for a reply. So a signal that comes while the program may be talking
// to the server ends the process there and then (_exit is safe in a
// handler), and once one has come nothing more is said to the server.
// Nothing is lost by either: the server lets go of the window, the image
// and the selection when the connection closes.
void NoteCloseSignal(int /*signal*/) {
    closeSignalled = 1;
    if (talkingToServer != 0) {
        _exit(0);
    }
}

// Marks the span of a runtime call; the wait for the server's next message
// is left out of it, so that a signal then comes back as the close request.
class ServerTalk {
  public:
    ServerTalk() { talkingToServer = 1; }
    ~ServerTalk() { talkingToServer = 0; }
    ServerTalk(const ServerTalk&) = delete;
    ServerTalk& operator=(const ServerTalk&) = delete;
};

// A display that went away must never end the program through SIGPIPE.
void InstallSignalHandlers() {
    struct sigaction action = {};
    action.sa_handler = NoteCloseSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

// Where no X display is, another backend takes the window, and with it the
// signals: SDL answers them only where nobody else does.
void RemoveSignalHandlers() {
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
}

// True once SIGINT or SIGTERM asked for the end, which then reaches the
// program as the close request.
bool EndSignalled(Window& window) {
    if (closeSignalled == 0) {
        return false;
    }
    if (!backend.closeSignalAnswered) {
        backend.closeSignalAnswered = true;
        QueueCloseRequest(window);
    }
    return true;
}

[[noreturn]] void EndWithoutWindow(const char* reason) {
    std::fprintf(stderr, "kestrum: %s\n", reason);
    std::fflush(stderr);
    _exit(1);
}

[[noreturn]] int ConnectionLost(Display* /*display*/) {
    EndWithoutWindow("lost the connection to the X display");
}

// Errors about windows that went away meanwhile (a requestor gone before
// its selection arrived) concern nobody: the default handler would end the
// program for them.
int IgnoreError(Display* /*display*/, XErrorEvent* /*event*/) {
    return 0;
}

std::string EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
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

// The picture pixel format of a TrueColor visual, channel by channel.
Channel ChannelOf(unsigned long mask) {
    Channel channel;
    if (mask == 0) {
        return channel;
    }
    int low = 0;
    while (((mask >> low) & 1) == 0) {
        ++low;
    }
    int bits = 0;
    while (((mask >> (low + bits)) & 1) != 0) {
        ++bits;
    }
    channel.bits = bits;
    channel.shift = low;
    return channel;
}

uint32_t ScaleChannel(uint32_t value, const Channel& channel) {
    const uint32_t scaled =
        channel.bits >= 8 ? value << (channel.bits - 8) : value >> (8 - channel.bits);
    return scaled << channel.shift;
}

uint32_t VisualPixel(uint32_t rgb) {
    if (backend.nativePixels) {
        return rgb;
    }
    return ScaleChannel((rgb >> 16) & 0xFF, backend.red) |
           ScaleChannel((rgb >> 8) & 0xFF, backend.green) | ScaleChannel(rgb & 0xFF, backend.blue);
}

// A TrueColor visual whose pixels fill 32 bits, the default one if it is
// such; a server offering none (a depth-8 colour-map server) cannot show the
// picture.
bool ChooseVisual(std::string& error) {
    Display* display = backend.display;
    const int screen = DefaultScreen(display);
    XVisualInfo wanted = {};
    wanted.screen = screen;
    wanted.c_class = TrueColor;
    int count = 0;
    XVisualInfo* found =
        XGetVisualInfo(display, VisualScreenMask | VisualClassMask, &wanted, &count);
    const XVisualInfo* best = nullptr;
    for (int i = 0; i < count; ++i) {
        const XVisualInfo& info = found[i];
        if (info.depth != 24 && info.depth != 30 && info.depth != 32) {
            continue;
        }
        if (best == nullptr || info.visual == DefaultVisual(display, screen) ||
            (info.depth == 24 && best->depth != 24 &&
             best->visual != DefaultVisual(display, screen))) {
            best = &info;
        }
    }
    if (best == nullptr) {
        if (found != nullptr) {
            XFree(found);
        }
        error = "the X display offers no true-colour visual of 24 bits or more (its depth is " +
                std::to_string(DefaultDepth(display, screen)) + ")";
        return false;
    }
    backend.visual = best->visual;
    backend.depth = best->depth;
    backend.red = ChannelOf(best->red_mask);
    backend.green = ChannelOf(best->green_mask);
    backend.blue = ChannelOf(best->blue_mask);
    backend.nativePixels =
        best->red_mask == 0xFF0000 && best->green_mask == 0xFF00 && best->blue_mask == 0xFF;
    XFree(found);
    backend.colormap = backend.visual == DefaultVisual(display, screen)
                           ? DefaultColormap(display, screen)
                           : XCreateColormap(display, backend.root, backend.visual, AllocNone);
    return true;
}

// GDK_SCALE when the user set it, else the resource database's Xft.dpi in
// whole multiples of 96.
int DesktopScale(Display* display) {
    const int gdkScale = ParseScale(EnvironmentValue("GDK_SCALE"));
    if (gdkScale != 0) {
        return gdkScale;
    }
    const char* resources = XResourceManagerString(display);
    if (resources == nullptr) {
        return 1;
    }
    XrmInitialize();
    XrmDatabase database = XrmGetStringDatabase(resources);
    char* type = nullptr;
    XrmValue value = {};
    int scale = 1;
    if (database != nullptr && XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) &&
        value.addr != nullptr) {
        const double dpi = std::atof(value.addr);
        scale = std::clamp(static_cast<int>(dpi / DESKTOP_DPI), MIN_SCALE, MAX_SCALE);
    }
    if (database != nullptr) {
        XrmDestroyDatabase(database);
    }
    return scale;
}

// The window a property of type WINDOW names, or 0; also 0 where `window`
// itself is gone.
XWindow PropertyWindow(XWindow window, Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    XWindow named = 0;
    if (XGetWindowProperty(backend.display, window, property, 0, 1, False, XA_WINDOW, &type,
                           &format, &count, &remaining, &data) == Success &&
        data != nullptr) {
        if (type == XA_WINDOW && format == 32 && count == 1) {
            named = *reinterpret_cast<const XWindow*>(data);
        }
        XFree(data);
    }
    return named;
}

// Whether an EWMH window manager runs, and whether it knows full screen. A
// manager that was killed leaves its check on the root behind, naming a
// window that no longer exists.
void LookForManager() {
    Display* display = backend.display;
    const Atom checkAtom = backend.atoms[NET_SUPPORTING_WM_CHECK];
    const XWindow check = PropertyWindow(backend.root, checkAtom);
    backend.managed = check != 0 && PropertyWindow(check, checkAtom) == check;
    backend.managerFullScreen = false;
    if (!backend.managed) {
        return;
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, backend.root, backend.atoms[NET_SUPPORTED], 0, 4096, False,
                           XA_ATOM, &type, &format, &count, &remaining, &data) == Success &&
        data != nullptr) {
        const auto* supported = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count; ++i) {
            backend.managerFullScreen =
                backend.managerFullScreen || supported[i] == backend.atoms[NET_WM_STATE_FULLSCREEN];
        }
        XFree(data);
    }
}

// The screen as it is now: xrandr may have resized it since the connection
// was opened, which Xlib's record of the screen does not follow.
Area ScreenArea() {
    XWindow root = 0;
    int x = 0;
    int y = 0;
    unsigned width = 0;
    unsigned height = 0;
    unsigned border = 0;
    unsigned depth = 0;
    XGetGeometry(backend.display, backend.root, &root, &x, &y, &width, &height, &border, &depth);
    return {0, 0, static_cast<int>(width), static_cast<int>(height)};
}

// Monitors are listed from RandR 1.5 on; a server without sees one screen.
bool ListsMonitors(Display* display) {
    int firstEvent = 0;
    int firstError = 0;
    int major = 0;
    int minor = 0;
    return XRRQueryExtension(display, &firstEvent, &firstError) &&
           XRRQueryVersion(display, &major, &minor) && (major > 1 || (major == 1 && minor >= 5));
}

// The monitor `region` lies on, as the server lists its monitors now.
Area MonitorOf(const Area& region) {
    std::vector<Area> monitors;
    if (backend.listsMonitors) {
        int count = 0;
        XRRMonitorInfo* found = XRRGetMonitors(backend.display, backend.root, True, &count);
        for (int i = 0; i < count; ++i) {
            monitors.push_back({found[i].x, found[i].y, found[i].width, found[i].height});
        }
        if (found != nullptr) {
            XRRFreeMonitors(found);
        }
    }
    return ChooseMonitor(monitors, region, ScreenArea());
}

Area PointerMonitor() {
    XWindow root = 0;
    XWindow child = 0;
    int x = 0;
    int y = 0;
    int windowX = 0;
    int windowY = 0;
    unsigned state = 0;
    if (!XQueryPointer(backend.display, backend.root, &root, &child, &x, &y, &windowX, &windowY,
                       &state)) {
        // On another screen of the display: this one's centre stands for it.
        const Area screen = ScreenArea();
        x = screen.width / 2;
        y = screen.height / 2;
    }
    return MonitorOf({x, y, 1, 1});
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
    hints->x = backend.windowed.x;
    hints->y = backend.windowed.y;
    if (fixed) {
        hints->flags |= PMinSize | PMaxSize;
        hints->min_width = hints->max_width = backend.windowed.width;
        hints->min_height = hints->max_height = backend.windowed.height;
    }
    XSetWMNormalHints(backend.display, backend.window, hints);
    XFree(hints);
}

void SetTitle(const std::string& utf8) {
    Display* display = backend.display;
    for (const AtomIndex name : {NET_WM_NAME, NET_WM_ICON_NAME}) {
        XChangeProperty(display, backend.window, backend.atoms[name], backend.atoms[UTF8_STRING], 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(utf8.c_str()),
                        static_cast<int>(utf8.size()));
    }
    // The legacy properties in the encoding their type names: compound text
    // where Latin-1 does not hold the title.
    char* list[] = {const_cast<char*>(utf8.c_str())};
    XTextProperty property = {};
    if (Xutf8TextListToTextProperty(display, list, 1, XStdICCTextStyle, &property) >= Success) {
        XSetWMName(display, backend.window, &property);
        XSetWMIconName(display, backend.window, &property);
        XFree(property.value);
    }
}

void SetIdentity(const std::string& title) {
    Display* display = backend.display;
    SetTitle(title);
    // The class is the desktop entry's name, so that a dock or task switcher
    // finds the launcher and its icon from it alone; the entry names it
    // again as StartupWMClass for those that only compare the two.
    XClassHint classHint = {const_cast<char*>("kestrum"), const_cast<char*>("org.kestrum.Kestrum")};
    XSetClassHint(display, backend.window, &classHint);
    XWMHints* hints = XAllocWMHints();
    if (hints != nullptr) {
        hints->flags = InputHint | StateHint;
        hints->input = True;
        hints->initial_state = NormalState;
        XSetWMHints(display, backend.window, hints);
        XFree(hints);
    }
    const long pid = getpid();
    XChangeProperty(display, backend.window, backend.atoms[NET_WM_PID], XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
    char host[256] = {};
    if (gethostname(host, sizeof(host) - 1) == 0) {
        XTextProperty machine = {};
        char* hostList[] = {host};
        if (XStringListToTextProperty(hostList, 1, &machine)) {
            XSetWMClientMachine(display, backend.window, &machine);
            XFree(machine.value);
        }
    }
    const Atom normal = backend.atoms[NET_WM_WINDOW_TYPE_NORMAL];
    XChangeProperty(display, backend.window, backend.atoms[NET_WM_WINDOW_TYPE], XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&normal), 1);
    // Every size, one after the other, for the manager to pick from.
    std::vector<long> icon;
    for (const IconImage& image : WINDOW_ICONS) {
        icon.push_back(image.size);
        icon.push_back(image.size);
        for (int pixel = 0; pixel < image.size * image.size; ++pixel) {
            icon.push_back(static_cast<long>(ICON_PALETTE[image.indices[pixel]]));
        }
    }
    XChangeProperty(display, backend.window, backend.atoms[NET_WM_ICON], XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(icon.data()),
                    static_cast<int>(icon.size()));
    Atom protocols[] = {backend.atoms[WM_DELETE_WINDOW], backend.atoms[NET_WM_PING]};
    XSetWMProtocols(display, backend.window, protocols, 2);
}

void DestroyImage() {
    if (backend.image == nullptr) {
        return;
    }
    if (backend.shmAttached) {
        XShmDetach(backend.display, &backend.shm);
        shmdt(backend.shm.shmaddr);
        backend.shmAttached = false;
    } else {
        std::free(backend.image->data);
    }
    backend.image->data = nullptr;
    XDestroyImage(backend.image);
    backend.image = nullptr;
}

// Whether the server reads and writes the segment it was asked to attach.
// One that cannot reach this machine's shared memory (over TCP, or from
// another IPC namespace) refuses the attach, or finds a segment of its own
// under the same number and attaches that. So it writes a pixel of a pixmap
// into the segment, which is read back: the reply is the round trip that
// brings a refusal first, and a segment not shared keeps the pixel unwritten.
bool ServerSharesSegment() {
    Display* display = backend.display;
    XImage* probe = XShmCreateImage(display, backend.visual, backend.depth, ZPixmap,
                                    backend.shm.shmaddr, &backend.shm, 1, 1);
    if (probe == nullptr) {
        return false;
    }
    const uint32_t mark = VisualPixel(0x5A3C96);
    auto* first = reinterpret_cast<uint32_t*>(backend.shm.shmaddr);
    *first = ~mark;
    const Pixmap pixmap =
        XCreatePixmap(display, backend.window, 1, 1, static_cast<unsigned>(backend.depth));
    XSetForeground(display, backend.gc, mark);
    XFillRectangle(display, pixmap, backend.gc, 0, 0, 1, 1);
    const bool shared = XShmGetImage(display, pixmap, probe, 0, 0, AllPlanes) != 0 &&
                        (*first & VisualPixel(0xFFFFFF)) == mark;
    XFreePixmap(display, pixmap);
    probe->data = nullptr;
    XDestroyImage(probe);
    return shared;
}

XImage* CreateSharedImage(int width, int height) {
    XImage* image = XShmCreateImage(backend.display, backend.visual, backend.depth, ZPixmap,
                                    nullptr, &backend.shm, width, height);
    if (image == nullptr) {
        return nullptr;
    }
    backend.shm.shmid =
        shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * height, IPC_CREAT | 0600);
    if (backend.shm.shmid < 0) {
        XDestroyImage(image);
        return nullptr;
    }
    backend.shm.shmaddr = static_cast<char*>(shmat(backend.shm.shmid, nullptr, 0));
    if (backend.shm.shmaddr == reinterpret_cast<char*>(-1)) {
        shmctl(backend.shm.shmid, IPC_RMID, nullptr);
        XDestroyImage(image);
        return nullptr;
    }
    image->data = backend.shm.shmaddr;
    backend.shm.readOnly = False;
    XShmAttach(backend.display, &backend.shm);
    const bool shared = ServerSharesSegment();
    // Gone once both sides let go of it, however the program ends.
    shmctl(backend.shm.shmid, IPC_RMID, nullptr);
    if (!shared) {
        // Also lets go of a segment of the server's own it took for ours;
        // one it refused makes an error that concerns nobody.
        XShmDetach(backend.display, &backend.shm);
        shmdt(backend.shm.shmaddr);
        image->data = nullptr;
        XDestroyImage(image);
        // What the server cannot attach once it never will.
        backend.shmAvailable = false;
        return nullptr;
    }
    backend.shmAttached = true;
    return image;
}

XImage* CreatePlainImage(int width, int height) {
    XImage* image =
        XCreateImage(backend.display, backend.visual, backend.depth, ZPixmap, 0, nullptr,
                     static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
    if (image == nullptr) {
        return nullptr;
    }
    image->data =
        static_cast<char*>(std::calloc(static_cast<size_t>(image->bytes_per_line), height));
    if (image->data == nullptr) {
        XDestroyImage(image);
        return nullptr;
    }
    return image;
}

// In the server's shared memory where it takes that; where a segment cannot
// be made (none left, or no address space for it) in memory of our own,
// which goes to the server over the connection.
bool CreateImage(int width, int height) {
    if (backend.shmAvailable) {
        backend.image = CreateSharedImage(width, height);
    }
    if (backend.image == nullptr) {
        backend.image = CreatePlainImage(width, height);
    }
    if (backend.image == nullptr) {
        return false;
    }
    // Pixels are written as this machine's 32-bit words; Xlib converts for
    // a server that orders bytes the other way.
    backend.image->byte_order = LSBFirst;
    return true;
}

// An image of the picture at the largest factor the surface takes, or the
// largest below it that memory can be found for: a full screen at a smaller
// factor rather than a black one. Only the picture is in it: beside it the
// window shows its background, black.
bool EnsureImage(const Raster& picture) {
    if (backend.image != nullptr && backend.imageSurfaceWidth == backend.surfaceWidth &&
        backend.imageSurfaceHeight == backend.surfaceHeight) {
        return true;
    }
    backend.imageSurfaceWidth = backend.surfaceWidth;
    backend.imageSurfaceHeight = backend.surfaceHeight;
    for (int largest = INT_MAX;;) {
        const Placement placement = PlacePicture(backend.surfaceWidth, backend.surfaceHeight,
                                                 picture.width, picture.height, largest);
        const int width = picture.width * placement.scale;
        const int height = picture.height * placement.scale;
        const bool kept = backend.image != nullptr && backend.image->width == width &&
                          backend.image->height == height;
        if (!kept) {
            DestroyImage();
        }
        if (kept || CreateImage(width, height)) {
            backend.placement = placement;
            return true;
        }
        if (placement.scale == 1) {
            break;
        }
        largest = placement.scale - 1;
    }
    if (!backend.imageMemoryLacking) {
        std::fprintf(stderr, "kestrum: no memory for the window's picture\n");
        std::fflush(stderr);
        backend.imageMemoryLacking = true;
    }
    return false;
}

uint32_t* ImageRow(int y) {
    return reinterpret_cast<uint32_t*>(backend.image->data +
                                       static_cast<size_t>(y) * backend.image->bytes_per_line);
}

// Picture rows top..bottom, columns left..right, each pixel a square of
// scale × scale in the image.
void DrawPictureArea(const Raster& picture, int left, int top, int right, int bottom) {
    const int scale = backend.placement.scale;
    for (int y = top; y <= bottom; ++y) {
        const uint32_t* source = picture.pixels.data() + static_cast<size_t>(y) * picture.width;
        uint32_t* first = ImageRow(y * scale);
        for (int x = left; x <= right; ++x) {
            std::fill_n(first + x * scale, scale, VisualPixel(source[x]));
        }
        for (int copy = 1; copy < scale; ++copy) {
            std::copy(first + left * scale, first + (right + 1) * scale,
                      ImageRow(y * scale + copy) + left * scale);
        }
    }
}

// Sends what of picture columns left..right and rows top..bottom lies on
// the window's surface.
void PutPictureArea(int left, int top, int right, int bottom) {
    const Placement& at = backend.placement;
    const SurfaceArea area =
        CoveredArea(at, backend.surfaceWidth, backend.surfaceHeight, left, top, right, bottom);
    if (area.width == 0 || area.height == 0) {
        return;
    }
    const int imageX = area.left - at.left;
    const int imageY = area.top - at.top;
    const auto width = static_cast<unsigned>(area.width);
    const auto height = static_cast<unsigned>(area.height);
    if (backend.shmAttached) {
        XShmPutImage(backend.display, backend.window, backend.gc, backend.image, imageX, imageY,
                     area.left, area.top, width, height, False);
    } else {
        XPutImage(backend.display, backend.window, backend.gc, backend.image, imageX, imageY,
                  area.left, area.top, width, height);
    }
}

// Black around the picture. The server paints the window's background
// wherever the window grows or is exposed, but a change put at the old
// placement while a resize was on its way may lie there now.
void ClearAroundPicture(const Raster& picture) {
    const SurfaceArea covered =
        CoveredArea(backend.placement, backend.surfaceWidth, backend.surfaceHeight, 0, 0,
                    picture.width - 1, picture.height - 1);
    const int right = covered.left + covered.width;
    const int bottom = covered.top + covered.height;
    const SurfaceArea bands[] = {
        {0, 0, backend.surfaceWidth, covered.top},
        {0, bottom, backend.surfaceWidth, backend.surfaceHeight - bottom},
        {0, covered.top, covered.left, covered.height},
        {right, covered.top, backend.surfaceWidth - right, covered.height}};
    for (const SurfaceArea& band : bands) {
        // A width or height of 0 would clear to the window's edge.
        if (band.width > 0 && band.height > 0) {
            XClearArea(backend.display, backend.window, band.left, band.top,
                       static_cast<unsigned>(band.width), static_cast<unsigned>(band.height),
                       False);
        }
    }
}

void Present(Window& window) {
    Raster& framebuffer = window.framebuffer;
    if (!backend.surfaceStale &&
        (!framebuffer.changed || !ChangedAreaDiffers(framebuffer, backend.presented))) {
        framebuffer.changed = false;
        return;
    }
    if (backend.surfaceStale) {
        if (!EnsureImage(framebuffer)) {
            return;
        }
        ClearAroundPicture(framebuffer);
        DrawPictureArea(framebuffer, 0, 0, framebuffer.width - 1, framebuffer.height - 1);
        PutPictureArea(0, 0, framebuffer.width - 1, framebuffer.height - 1);
        backend.presented = framebuffer.pixels;
    } else {
        DrawPictureArea(framebuffer, framebuffer.changedLeft, framebuffer.changedTop,
                        framebuffer.changedRight, framebuffer.changedBottom);
        PutPictureArea(framebuffer.changedLeft, framebuffer.changedTop, framebuffer.changedRight,
                       framebuffer.changedBottom);
        for (int y = framebuffer.changedTop; y <= framebuffer.changedBottom; ++y) {
            const size_t first =
                static_cast<size_t>(y) * framebuffer.width + framebuffer.changedLeft;
            std::copy_n(framebuffer.pixels.begin() + first,
                        framebuffer.changedRight - framebuffer.changedLeft + 1,
                        backend.presented.begin() + first);
        }
    }
    backend.surfaceStale = false;
    backend.unflushed = true;
    framebuffer.changed = false;
}

// Outside the picture, or while the window is inactive, x, y and the wheel
// are -1 and no button is held.
void UpdateMouse(Window& window, int pressed = 0) {
    int x = 0;
    int y = 0;
    if (!backend.focused || !backend.pointerInside ||
        !PicturePoint(backend.placement, window.framebuffer.width, window.framebuffer.height,
                      backend.pointerX, backend.pointerY, x, y)) {
        ReportMouse(window, {-1, -1, -1, 0});
        return;
    }
    ReportMouse(window, {x, y, backend.wheel, backend.buttons}, pressed);
}

Geometry ClientGeometry() {
    Geometry geometry;
    XWindow child = 0;
    XTranslateCoordinates(backend.display, backend.window, backend.root, 0, 0, &geometry.x,
                          &geometry.y, &child);
    geometry.width = backend.surfaceWidth;
    geometry.height = backend.surfaceHeight;
    return geometry;
}

void SendWindowState(long action, Atom first, Atom second = None) {
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = backend.window;
    event.xclient.message_type = backend.atoms[NET_WM_STATE];
    event.xclient.format = 32;
    event.xclient.data.l[0] = action;
    event.xclient.data.l[1] = static_cast<long>(first);
    event.xclient.data.l[2] = static_cast<long>(second);
    event.xclient.data.l[3] = 1;  // a normal application
    XSendEvent(backend.display, backend.root, False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

// With a manager that knows full screen, it covers the monitor and gives
// the window back afterwards; with none, the window does it itself. A fixed
// size would keep some managers from covering the screen, so it is lifted
// for the while. The window goes back the way it came, unless the manager
// that took it went away meanwhile.
void SetFullScreen(bool fullScreen) {
    if (fullScreen == backend.fullScreen) {
        return;
    }
    Display* display = backend.display;
    if (fullScreen) {
        backend.windowed = ClientGeometry();
        backend.restoring = false;
        // Managers come and go, and a killed one says nothing of it.
        LookForManager();
        backend.fullScreenByManager = backend.managed && backend.managerFullScreen;
    }
    backend.fullScreen = fullScreen;
    const bool byManager = backend.fullScreenByManager && backend.managed;
    if (fullScreen && byManager) {
        SetSizeHints(false);
        SendWindowState(STATE_ADD, backend.atoms[NET_WM_STATE_FULLSCREEN]);
    } else if (fullScreen) {
        const Area monitor = MonitorOf(backend.windowed);
        XMoveResizeWindow(display, backend.window, monitor.x, monitor.y,
                          static_cast<unsigned>(monitor.width),
                          static_cast<unsigned>(monitor.height));
        XRaiseWindow(display, backend.window);
    } else if (byManager) {
        SendWindowState(STATE_REMOVE, backend.atoms[NET_WM_STATE_FULLSCREEN]);
        backend.restoring = true;
        backend.restoreRequests = 0;
        backend.restoreDeadline = Now() + RESTORE_PATIENCE_NS;
    } else {
        SetSizeHints(true);
        XMoveResizeWindow(display, backend.window, backend.windowed.x, backend.windowed.y,
                          static_cast<unsigned>(backend.windowed.width),
                          static_cast<unsigned>(backend.windowed.height));
    }
    XFlush(display);
}

// Asks for the place and size the window had where the manager, given the
// time, did not give them back.
// The window's states as the manager last set them.
std::vector<Atom> WindowStates() {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    std::vector<Atom> states;
    if (XGetWindowProperty(backend.display, backend.window, backend.atoms[NET_WM_STATE], 0, 64,
                           False, XA_ATOM, &type, &format, &count, &remaining, &data) == Success &&
        data != nullptr) {
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        states.assign(atoms, atoms + count);
        XFree(data);
    }
    return states;
}

bool HasState(const std::vector<Atom>& states, AtomIndex state) {
    return std::find(states.begin(), states.end(), backend.atoms[state]) != states.end();
}

// A manager that maximises the window gets full screen instead.
void HandleStateChange() {
    const std::vector<Atom> states = WindowStates();
    if ((HasState(states, NET_WM_STATE_MAXIMIZED_VERT) ||
         HasState(states, NET_WM_STATE_MAXIMIZED_HORZ)) &&
        !backend.fullScreen) {
        SendWindowState(STATE_REMOVE, backend.atoms[NET_WM_STATE_MAXIMIZED_VERT],
                        backend.atoms[NET_WM_STATE_MAXIMIZED_HORZ]);
        SetFullScreen(true);
    }
}

void FinishRestoring() {
    // A manager busy with the window when asked may not have heard: asked
    // again, it mostly does.
    if (backend.managed && HasState(WindowStates(), NET_WM_STATE_FULLSCREEN) &&
        backend.restoreRequests < RESTORE_REQUESTS) {
        ++backend.restoreRequests;
        SendWindowState(STATE_REMOVE, backend.atoms[NET_WM_STATE_FULLSCREEN]);
        backend.restoreDeadline = Now() + RESTORE_PATIENCE_NS;
        XFlush(backend.display);
        return;
    }
    backend.restoring = false;
    SetSizeHints(true);
    const Geometry now = ClientGeometry();
    const Geometry& wanted = backend.windowed;
    if (now.x != wanted.x || now.y != wanted.y || now.width != wanted.width ||
        now.height != wanted.height) {
        XMoveResizeWindow(backend.display, backend.window, wanted.x, wanted.y,
                          static_cast<unsigned>(wanted.width),
                          static_cast<unsigned>(wanted.height));
    }
}

// The locale setlocale would take characters from; the program itself never
// sets one.
std::string CharacterLocale() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const std::string value = EnvironmentValue(name);
        if (!value.empty()) {
            return value;
        }
    }
    return "C";
}

// Dead keys and the Compose key type by the sequences of the user's locale,
// or of the C locale where the user's has none.
ComposeState LoadCompose() {
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_DEFAULT_INCLUDES);
    if (context == nullptr) {
        return nullptr;
    }
    // A locale without compose sequences is nothing to tell the user of.
    xkb_context_set_log_level(context, XKB_LOG_LEVEL_CRITICAL);
    const std::string locale = CharacterLocale();
    xkb_compose_table* table =
        xkb_compose_table_new_from_locale(context, locale.c_str(), XKB_COMPOSE_COMPILE_NO_FLAGS);
    if (table == nullptr && locale != "C") {
        table = xkb_compose_table_new_from_locale(context, "C", XKB_COMPOSE_COMPILE_NO_FLAGS);
    }
    xkb_context_unref(context);
    if (table == nullptr) {
        return nullptr;
    }
    ComposeState state(xkb_compose_state_new(table, XKB_COMPOSE_STATE_NO_FLAGS));
    xkb_compose_table_unref(table);
    return state;
}

void SetUpKeyboard() {
    Bool supported = False;
    backend.detectableRepeat =
        XkbSetDetectableAutoRepeat(backend.display, True, &supported) && supported;
    backend.compose = LoadCompose();
}

void FindModifiers() {
    backend.numLockMask = XkbKeysymToModifiers(backend.display, XK_Num_Lock);
    backend.altMask = XkbKeysymToModifiers(backend.display, XK_Alt_L);
    if (backend.altMask == 0) {
        backend.altMask = Mod1Mask;
    }
    backend.modifiersKnown = true;
}

// The key's keysym at the first level of `group`, wrapped into the groups
// the key has; by the core keyboard mapping where Xlib goes without XKB.
uint32_t FirstLevelKeysym(unsigned keycode, int group) {
    unsigned consumed = 0;
    KeySym keysym = NoSymbol;
    XkbLookupKeySym(backend.display, static_cast<KeyCode>(keycode), XkbBuildCoreState(0, group),
                    &consumed, &keysym);
    return static_cast<uint32_t>(keysym);
}

void ResetCompose() {
    if (backend.compose != nullptr) {
        xkb_compose_state_reset(backend.compose.get());
    }
}

// A dead key or the Compose key starts a sequence whose keys type nothing
// until it ends in its character, or in none where it matches no sequence;
// the key after a sequence that ended starts afresh.
void TypeKeysym(Window& window, KeySym typed) {
    std::string utf8;
    xkb_compose_state* compose = backend.compose.get();
    if (compose != nullptr && xkb_compose_state_feed(compose, static_cast<xkb_keysym_t>(typed)) ==
                                  XKB_COMPOSE_FEED_ACCEPTED) {
        switch (xkb_compose_state_get_status(compose)) {
            case XKB_COMPOSE_COMPOSING:
                return;
            case XKB_COMPOSE_CANCELLED:
                return;
            case XKB_COMPOSE_COMPOSED: {
                char composed[64] = {};
                xkb_compose_state_get_utf8(compose, composed, sizeof(composed));
                QueueTypedText(window, composed);
                return;
            }
            case XKB_COMPOSE_NOTHING:
                break;
        }
    }
    const uint32_t character = xkb_keysym_to_utf32(static_cast<xkb_keysym_t>(typed));
    if (character != 0) {
        AppendUtf8(utf8, character);
        QueueTypedText(window, utf8);
    }
}

void HandleKeyPress(Window& window, XKeyEvent& event) {
    if (!backend.modifiersKnown) {
        FindModifiers();
    }
    const unsigned keycode = event.keycode & 0xFF;
    const bool repeat = backend.detectableRepeat && backend.keyDown[keycode];
    backend.keyDown[keycode] = true;
    KeyModifiers modifiers;
    modifiers.shift = (event.state & ShiftMask) != 0;
    modifiers.control = (event.state & ControlMask) != 0;
    modifiers.alt = (event.state & backend.altMask) != 0;
    modifiers.numLock = (event.state & backend.numLockMask) != 0;
    uint32_t base = FirstLevelKeysym(keycode, XkbGroupForCoreState(event.state));
    if (modifiers.control) {
        std::vector<uint32_t> groupKeysyms;
        for (int group = 0; group < XkbNumKbdGroups; ++group) {
            groupKeysyms.push_back(FirstLevelKeysym(keycode, group));
        }
        base = ShortcutKeysym(base, groupKeysyms);
    }
    const KeyTranslation translation = TranslateKey(base, modifiers);
    // Ctrl with a key that has no meaning of its own is no typing.
    if (translation.meaning == KeyMeaning::Text && !modifiers.control) {
        unsigned consumed = 0;
        KeySym typed = NoSymbol;
        if (XkbLookupKeySym(backend.display, static_cast<KeyCode>(keycode), event.state, &consumed,
                            &typed)) {
            TypeKeysym(window, typed);
        }
        return;
    }
    // A key that types nothing ends any compose sequence under way.
    ResetCompose();
    if (translation.meaning == KeyMeaning::ToggleFullScreen && !repeat) {
        SetFullScreen(!backend.fullScreen);
    } else if (translation.meaning == KeyMeaning::KeyString) {
        PushKey(window.keys, translation.keyString);
    }
}

int ButtonBit(unsigned button) {
    switch (button) {
        case Button1:
            return 1;
        case Button3:
            return 2;
        case Button2:
            return 4;
        default:
            return 0;
    }
}

void HandleButtonPress(Window& window, const XButtonEvent& event) {
    backend.pointerX = event.x;
    backend.pointerY = event.y;
    backend.pointerInside = true;
    if (event.button == WHEEL_UP || event.button == WHEEL_DOWN) {
        backend.wheel += event.button == WHEEL_UP ? 1 : -1;
        UpdateMouse(window);
        return;
    }
    // A press in the window makes it the active one at once, so that the
    // click that activates it also selects what it lands on.
    if (!backend.focused) {
        backend.focused = true;
        if (!backend.managed) {
            XSetInputFocus(backend.display, backend.window, RevertToParent, event.time);
        }
    }
    const int bit = ButtonBit(event.button);
    backend.buttons |= bit;
    UpdateMouse(window, bit);
}

void HandleButtonRelease(Window& window, const XButtonEvent& event) {
    backend.pointerX = event.x;
    backend.pointerY = event.y;
    backend.buttons &= ~ButtonBit(event.button);
    UpdateMouse(window);
}

// The text targets the copy is offered as, besides the ones about the
// selection itself.
bool IsTextTarget(Atom target) {
    const Atom* atoms = backend.atoms;
    return target == atoms[UTF8_STRING] || target == atoms[TEXT] ||
           target == atoms[TEXT_PLAIN_UTF8] || target == XA_STRING;
}

// Puts the copy, as `target` asks, in `property` of `requestor`; false for a
// target it is not offered as.
bool ConvertCopy(XWindow requestor, Atom target, Atom property) {
    Display* display = backend.display;
    const Atom* atoms = backend.atoms;
    if (target == atoms[TARGETS]) {
        const Atom targets[] = {atoms[TARGETS],        atoms[TIMESTAMP], atoms[MULTIPLE],
                                atoms[UTF8_STRING],    XA_STRING,        atoms[TEXT],
                                atoms[TEXT_PLAIN_UTF8]};
        XChangeProperty(display, requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(targets),
                        static_cast<int>(std::size(targets)));
        return true;
    }
    if (target == atoms[TIMESTAMP]) {
        const long time = static_cast<long>(backend.clipboardTime);
        XChangeProperty(display, requestor, property, XA_INTEGER, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&time), 1);
        return true;
    }
    if (!IsTextTarget(target)) {
        return false;
    }
    // What is copied is digits and an x: the same bytes in Latin-1.
    const Atom type = target == XA_STRING                ? XA_STRING
                      : target == atoms[TEXT_PLAIN_UTF8] ? atoms[TEXT_PLAIN_UTF8]
                                                         : atoms[UTF8_STRING];
    XChangeProperty(display, requestor, property, type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(backend.copied.data()),
                    static_cast<int>(backend.copied.size()));
    return true;
}

// Each (target, property) pair listed in `property` converted in turn; a
// pair refused has its property replaced by None in the list.
bool ConvertMultiple(XWindow requestor, Atom property) {
    Display* display = backend.display;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, requestor, property, 0, 1024, False, AnyPropertyType, &type,
                           &format, &count, &remaining, &data) != Success ||
        data == nullptr) {
        return false;
    }
    std::vector<Atom> pairs;
    if (format == 32) {
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        pairs.assign(atoms, atoms + count - count % 2);
    }
    XFree(data);
    if (pairs.empty()) {
        return false;
    }
    bool refused = false;
    for (size_t i = 0; i < pairs.size(); i += 2) {
        // ConvertCopy knows no MULTIPLE: one within is refused, not followed.
        if (pairs[i + 1] == None || !ConvertCopy(requestor, pairs[i], pairs[i + 1])) {
            pairs[i + 1] = None;
            refused = true;
        }
    }
    if (refused) {
        XChangeProperty(display, requestor, property, backend.atoms[ATOM_PAIR], 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(pairs.data()),
                        static_cast<int>(pairs.size()));
    }
    return true;
}

// Whether server time `time` comes before `reference`; the server's
// millisecond clock wraps, and so does the comparison.
bool TimeBefore(Time time, Time reference) {
    return static_cast<int32_t>(static_cast<uint32_t>(time) - static_cast<uint32_t>(reference)) < 0;
}

// The copied text, in whatever form a requestor asks for that we offer, to
// a request made while the selection was ours.
void AnswerSelectionRequest(const XSelectionRequestEvent& request) {
    XEvent reply = {};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    reply.xselection.property = None;
    const bool current =
        request.time == CurrentTime || !TimeBefore(request.time, backend.clipboardTime);
    if (request.selection == backend.atoms[CLIPBOARD] && backend.ownClipboard && current) {
        if (request.target == backend.atoms[MULTIPLE]) {
            // Without a property there is no list of pairs to read.
            if (request.property != None && ConvertMultiple(request.requestor, request.property)) {
                reply.xselection.property = request.property;
            }
        } else {
            // A requestor naming no property wants the target's own.
            const Atom property = request.property == None ? request.target : request.property;
            if (ConvertCopy(request.requestor, request.target, property)) {
                reply.xselection.property = property;
            }
        }
    }
    XSendEvent(backend.display, request.requestor, False, NoEventMask, &reply);
}

void FinishPaste(Window& window, bool complete) {
    Paste& paste = backend.paste;
    if (complete) {
        window.paste.arrived = true;
        window.paste.utf8 = paste.type == XA_STRING ? Latin1ToUtf8(paste.bytes) : paste.bytes;
    }
    paste = Paste{};
}

// Reads the answer's property and deletes it, which also asks an owner
// sending it in parts for the next one. False when it cannot be used.
bool ReadPasteProperty(std::string& bytes, Atom& type, bool& incremental) {
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    const long longs = static_cast<long>(CLIPBOARD_TEXT_LIMIT / 4 + 1);
    if (XGetWindowProperty(backend.display, backend.window, backend.atoms[PASTE_PROPERTY], 0, longs,
                           True, AnyPropertyType, &type, &format, &count, &remaining,
                           &data) != Success) {
        return false;
    }
    incremental = type == backend.atoms[INCR];
    const bool usable = remaining == 0 && (incremental || format == 8);
    if (usable && !incremental && data != nullptr) {
        bytes.assign(reinterpret_cast<const char*>(data), count);
    }
    if (data != nullptr) {
        XFree(data);
    }
    if (remaining != 0) {
        // Too large to be read in one piece: the rest is left unread.
        XDeleteProperty(backend.display, backend.window, backend.atoms[PASTE_PROPERTY]);
    }
    return usable;
}

void AskForClipboard(Atom target) {
    XConvertSelection(backend.display, backend.atoms[CLIPBOARD], target,
                      backend.atoms[PASTE_PROPERTY], backend.window, backend.lastEventTime);
    XFlush(backend.display);
}

void HandleSelectionNotify(Window& window, const XSelectionEvent& event) {
    Paste& paste = backend.paste;
    if (!paste.waiting || event.selection != backend.atoms[CLIPBOARD]) {
        return;
    }
    if (event.property == None) {
        // No owner, or one without UTF-8: Latin-1 is the other text it may have.
        if (!paste.triedString && event.target == backend.atoms[UTF8_STRING]) {
            paste.triedString = true;
            AskForClipboard(XA_STRING);
            return;
        }
        FinishPaste(window, false);
        return;
    }
    std::string bytes;
    Atom type = None;
    bool incremental = false;
    if (!ReadPasteProperty(bytes, type, incremental)) {
        FinishPaste(window, false);
        return;
    }
    if (incremental) {
        paste.incremental = true;
        paste.deadline = Now() + PASTE_PATIENCE_NS;
        return;
    }
    if (type != backend.atoms[UTF8_STRING] && type != XA_STRING &&
        type != backend.atoms[TEXT_PLAIN_UTF8]) {
        FinishPaste(window, false);
        return;
    }
    paste.type = type;
    paste.bytes = bytes;
    FinishPaste(window, true);
}

// One part of an answer sent in parts; an empty part ends it.
void HandleIncrementalPart(Window& window) {
    Paste& paste = backend.paste;
    std::string bytes;
    Atom type = None;
    bool incremental = false;
    if (!ReadPasteProperty(bytes, type, incremental) || incremental) {
        FinishPaste(window, false);
        return;
    }
    if (bytes.empty()) {
        FinishPaste(window, paste.type == backend.atoms[UTF8_STRING] || paste.type == XA_STRING ||
                                paste.type == backend.atoms[TEXT_PLAIN_UTF8]);
        return;
    }
    paste.type = type;
    paste.bytes += bytes;
    paste.deadline = Now() + PASTE_PATIENCE_NS;
    if (paste.bytes.size() > CLIPBOARD_TEXT_LIMIT) {
        FinishPaste(window, false);
    }
}

void HandlePropertyNotify(Window& window, const XPropertyEvent& event) {
    backend.lastEventTime = event.time;
    if (event.atom == backend.atoms[PASTE_PROPERTY] && event.state == PropertyNewValue &&
        backend.paste.waiting && backend.paste.incremental) {
        HandleIncrementalPart(window);
    } else if (event.atom == backend.atoms[NET_WM_STATE]) {
        HandleStateChange();
    } else if (event.window == backend.root &&
               (event.atom == backend.atoms[NET_SUPPORTING_WM_CHECK] ||
                event.atom == backend.atoms[NET_SUPPORTED])) {
        LookForManager();
    }
}

void HandleClientMessage(Window& window, XClientMessageEvent& event) {
    if (event.message_type != backend.atoms[WM_PROTOCOLS]) {
        return;
    }
    const auto protocol = static_cast<Atom>(event.data.l[0]);
    if (protocol == backend.atoms[WM_DELETE_WINDOW]) {
        QueueCloseRequest(window);
    } else if (protocol == backend.atoms[NET_WM_PING]) {
        event.window = backend.root;
        XSendEvent(backend.display, backend.root, False,
                   SubstructureNotifyMask | SubstructureRedirectMask,
                   reinterpret_cast<XEvent*>(&event));
    }
}

// A key released while a manager held the keyboard (as some do while they
// switch a window to full screen) sends its release elsewhere; without it,
// the next press of the key would pass for a repeat.
void ReadKeysHeld() {
    char keys[32] = {};
    XQueryKeymap(backend.display, keys);
    for (int code = 0; code < 256; ++code) {
        backend.keyDown[code] = (keys[code / 8] & (1 << (code % 8))) != 0;
    }
}

void HandleConfigure(Window& window, const XConfigureEvent& event) {
    if (event.width != backend.surfaceWidth || event.height != backend.surfaceHeight) {
        backend.surfaceWidth = event.width;
        backend.surfaceHeight = event.height;
        backend.surfaceStale = true;
        // The mouse maps through the new placement from the next present on;
        // until then it reads as outside.
        backend.placement = PlacePicture(event.width, event.height, window.framebuffer.width,
                                         window.framebuffer.height);
        UpdateMouse(window);
        ReadKeysHeld();
    }
}

void HandleEvent(Window& window, XEvent& event) {
    switch (event.type) {
        case KeyPress:
            backend.lastEventTime = event.xkey.time;
            HandleKeyPress(window, event.xkey);
            break;
        case KeyRelease:
            backend.keyDown[event.xkey.keycode & 0xFF] = false;
            break;
        case ButtonPress:
            backend.lastEventTime = event.xbutton.time;
            HandleButtonPress(window, event.xbutton);
            break;
        case ButtonRelease:
            HandleButtonRelease(window, event.xbutton);
            break;
        case MotionNotify:
            backend.pointerX = event.xmotion.x;
            backend.pointerY = event.xmotion.y;
            backend.pointerInside = true;
            UpdateMouse(window);
            break;
        case EnterNotify:
        case LeaveNotify:
            backend.pointerX = event.xcrossing.x;
            backend.pointerY = event.xcrossing.y;
            backend.pointerInside = event.type == EnterNotify;
            UpdateMouse(window);
            break;
        case FocusIn:
        case FocusOut:
            if (event.xfocus.detail != NotifyPointer) {
                ReadKeysHeld();
            }
            if (event.xfocus.detail != NotifyPointer && event.xfocus.mode != NotifyGrab &&
                event.xfocus.mode != NotifyUngrab) {
                backend.focused = event.type == FocusIn;
                if (!backend.focused) {
                    backend.buttons = 0;  // a release elsewhere would never reach us
                }
                UpdateMouse(window);
            }
            break;
        case Expose:
            backend.surfaceStale = true;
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
            backend.modifiersKnown = false;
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
            if (event.xselectionclear.selection == backend.atoms[CLIPBOARD]) {
                backend.ownClipboard = false;
            }
            break;
        case SelectionNotify:
            HandleSelectionNotify(window, event.xselection);
            break;
        case DestroyNotify:
            if (event.xdestroywindow.window == backend.window) {
                EndWithoutWindow("the window was destroyed by another X client");
            }
            break;
        default:
            break;
    }
}

void HandleQueuedEvents(Window& window) {
    while (XQLength(backend.display) > 0) {
        XEvent event;
        XNextEvent(backend.display, &event);
        HandleEvent(window, event);
        backend.unflushed = true;  // most answers to events are requests
    }
}

void Flush() {
    if (backend.unflushed) {
        XFlush(backend.display);
        backend.unflushed = false;
    }
}

void CheckTimers(Window& window, long long now) {
    if (backend.paste.waiting && now >= backend.paste.deadline) {
        FinishPaste(window, false);
    }
    if (backend.restoring && now >= backend.restoreDeadline) {
        FinishRestoring();
    }
}

// Handles messages as they come until `deadline`, sleeping on the display
// connection in between and reading it only when the server sent something.
// A wait with no time left reads nothing new: it follows the sleep that
// has just read the connection, as a key poll does.
void HandleMessagesUntil(Window& window, long long deadline) {
    if (EndSignalled(window)) {
        return;
    }
    Present(window);
    HandleQueuedEvents(window);
    Flush();
    for (long long now = Now();; now = Now()) {
        if (EndSignalled(window)) {
            return;
        }
        CheckTimers(window, now);
        if (now >= deadline) {
            break;
        }
        const long long remaining = deadline - now;
        const timespec timeout = {static_cast<time_t>(remaining / 1000000000LL),
                                  static_cast<long>(remaining % 1000000000LL)};
        pollfd connection = {backend.fd, POLLIN, 0};
        talkingToServer = 0;
        const int ready = ppoll(&connection, 1, &timeout, nullptr);
        talkingToServer = 1;
        if (ready > 0) {
            // Reads what is there; a closed connection ends the program.
            XEventsQueued(backend.display, QueuedAfterReading);
            HandleQueuedEvents(window);
            Present(window);  // a window exposed meanwhile shows the picture again
            Flush();
        }
    }
}

OpenResult Open(Window& window, std::string& error) {
    ServerTalk talk;
    InstallSignalHandlers();
    XSetIOErrorHandler(ConnectionLost);
    std::string complaint;
    backend.display = OpenDisplayQuietly(complaint);
    if (backend.display == nullptr) {
        RemoveSignalHandlers();
        const std::string name = EnvironmentValue("DISPLAY");
        error = name.empty() ? "no X display (DISPLAY is not set)"
                             : "cannot connect to X display \"" + name + "\"" +
                                   (complaint.empty() ? "" : " (" + complaint + ")");
        // A server that answered and refused the connection would refuse
        // SDL's X11 driver too, whose Xlib would print its lines once more.
        return complaint.empty() ? OpenResult::NoDisplay : OpenResult::Failed;
    }
    XSetErrorHandler(IgnoreError);
    Display* display = backend.display;
    backend.fd = ConnectionNumber(display);
    backend.root = DefaultRootWindow(display);
    XInternAtoms(display, const_cast<char**>(ATOM_NAMES), ATOM_COUNT, False, backend.atoms);
    if (!ChooseVisual(error)) {
        XCloseDisplay(display);
        backend = Backend();
        return OpenResult::Failed;
    }
    // Asked for by name first: Xlib complains on standard error about an
    // extension it finds missing.
    int opcode = 0;
    int firstEvent = 0;
    int firstError = 0;
    backend.shmAvailable =
        XQueryExtension(display, "MIT-SHM", &opcode, &firstEvent, &firstError) != 0;
    SetUpKeyboard();

    const int scale = window.scale > 0 ? window.scale : DesktopScale(display);
    backend.surfaceWidth = window.framebuffer.width * scale;
    backend.surfaceHeight = window.framebuffer.height * scale;
    // Property changes on the root tell of a manager's coming and going.
    XSelectInput(display, backend.root, PropertyChangeMask);
    LookForManager();
    backend.listsMonitors = ListsMonitors(display);
    backend.windowed = CentredOn(PointerMonitor(), backend.surfaceWidth, backend.surfaceHeight);
    XSetWindowAttributes attributes = {};
    attributes.background_pixel = 0;
    attributes.border_pixel = 0;
    attributes.colormap = backend.colormap;
    attributes.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                            PointerMotionMask | EnterWindowMask | LeaveWindowMask |
                            FocusChangeMask | ExposureMask | StructureNotifyMask |
                            PropertyChangeMask;
    attributes.cursor = None;  // the parent's, the arrow
    backend.window = XCreateWindow(
        display, backend.root, backend.windowed.x, backend.windowed.y,
        static_cast<unsigned>(backend.surfaceWidth), static_cast<unsigned>(backend.surfaceHeight),
        0, backend.depth, InputOutput, backend.visual,
        CWBackPixel | CWBorderPixel | CWColormap | CWEventMask, &attributes);
    backend.gc = XCreateGC(display, backend.window, 0, nullptr);
    SetIdentity(window.title);
    SetSizeHints(true);
    XMapRaised(display, backend.window);
    backend.placement = PlacePicture(backend.surfaceWidth, backend.surfaceHeight,
                                     window.framebuffer.width, window.framebuffer.height);
    backend.presented.assign(window.framebuffer.pixels.size(), 0);
    backend.surfaceStale = true;
    XFlush(display);
    return OpenResult::Opened;
}

void Wait(Window& window, int milliseconds) {
    ServerTalk talk;
    HandleMessagesUntil(window, Now() + std::max(milliseconds, 0) * 1000000LL);
}

// The desktop's bell stands for the tone; the wait keeps its length.
void Beep(Window& window, int /*hertz*/, int milliseconds) {
    ServerTalk talk;
    if (EndSignalled(window)) {
        return;
    }
    XBell(backend.display, 0);
    HandleMessagesUntil(window, Now() + std::max(milliseconds, 0) * 1000000LL);
}

// The owner answers in its own time, or never: the request never waits for
// it and never takes the clipboard from it.
void RequestClipboard(Window& window) {
    ServerTalk talk;
    if (EndSignalled(window)) {
        return;
    }
    if (backend.ownClipboard) {
        window.paste.arrived = true;
        window.paste.utf8 = backend.copied;
        return;
    }
    if (backend.paste.waiting) {
        return;
    }
    backend.paste = Paste{};
    backend.paste.waiting = true;
    backend.paste.deadline = Now() + PASTE_PATIENCE_NS;
    XDeleteProperty(backend.display, backend.window, backend.atoms[PASTE_PROPERTY]);
    AskForClipboard(backend.atoms[UTF8_STRING]);
}

Bool IsTimeStamp(Display* /*display*/, XEvent* event, XPointer /*unused*/) {
    return static_cast<Bool>(event->type == PropertyNotify &&
                             event->xproperty.window == backend.window &&
                             event->xproperty.atom == backend.atoms[TIME_PROPERTY]);
}

// The time of the last event read, or, where none carried one (a key a
// program sent with CurrentTime), the server's time now, read from the
// notice of an empty change to a property.
Time ServerTime() {
    if (backend.lastEventTime != CurrentTime) {
        return backend.lastEventTime;
    }
    XChangeProperty(backend.display, backend.window, backend.atoms[TIME_PROPERTY], XA_INTEGER, 32,
                    PropModeAppend, nullptr, 0);
    XEvent event;
    XIfEvent(backend.display, &event, IsTimeStamp, nullptr);
    backend.lastEventTime = event.xproperty.time;
    return backend.lastEventTime;
}

// The server ignores a claim older than the selection's last change, so
// whether the selection became ours is asked rather than assumed.
void WriteClipboard(Window& window, const std::string& utf8) {
    ServerTalk talk;
    if (EndSignalled(window)) {
        return;
    }
    backend.copied = utf8;
    backend.clipboardTime = ServerTime();
    XSetSelectionOwner(backend.display, backend.atoms[CLIPBOARD], backend.window,
                       backend.clipboardTime);
    backend.ownClipboard =
        XGetSelectionOwner(backend.display, backend.atoms[CLIPBOARD]) == backend.window;
}

// The copy outlives the program where a clipboard manager runs: it is asked
// to store it, and answered meanwhile, for a bounded while. Without a
// manager the server refuses the request at once.
void HandOverClipboard() {
    if (!backend.ownClipboard) {
        return;
    }
    Display* display = backend.display;
    // The user asked to quit: the window goes at once, however long the
    // manager takes. Its requests still reach the unmapped window.
    XUnmapWindow(display, backend.window);
    const Atom* atoms = backend.atoms;
    const Atom saved[] = {atoms[UTF8_STRING], XA_STRING, atoms[TEXT_PLAIN_UTF8]};
    XChangeProperty(display, backend.window, atoms[SAVE_PROPERTY], XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(saved),
                    static_cast<int>(std::size(saved)));
    XConvertSelection(display, atoms[CLIPBOARD_MANAGER], atoms[SAVE_TARGETS], atoms[SAVE_PROPERTY],
                      backend.window, ServerTime());
    XFlush(display);
    const long long deadline = Now() + HAND_OVER_PATIENCE_NS;
    for (long long now = Now(); now < deadline; now = Now()) {
        while (XQLength(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == SelectionRequest) {
                AnswerSelectionRequest(event.xselectionrequest);
                XFlush(display);
            } else if (event.type == SelectionNotify &&
                       event.xselection.selection == atoms[CLIPBOARD_MANAGER]) {
                return;
            }
        }
        const long long remaining = deadline - now;
        const timespec timeout = {static_cast<time_t>(remaining / 1000000000LL),
                                  static_cast<long>(remaining % 1000000000LL)};
        pollfd connection = {backend.fd, POLLIN, 0};
        if (ppoll(&connection, 1, &timeout, nullptr) > 0) {
            XEventsQueued(display, QueuedAfterReading);
        }
    }
}

// After a signal the process ends without a word more to the server.
void Close(Window& /*window*/) {
    ServerTalk talk;
    if (closeSignalled != 0) {
        return;
    }
    if (backend.fullScreen) {
        SetFullScreen(false);
    }
    DestroyImage();
    HandOverClipboard();
    XDestroyWindow(backend.display, backend.window);
    XFreeGC(backend.display, backend.gc);
    XCloseDisplay(backend.display);
    backend = Backend();
}

}  // namespace

const WindowBackend X11_BACKEND = {Open, Wait, Beep, RequestClipboard, WriteClipboard, Close};
