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
#include <X11/keysym.h>
#undef Window
#include <poll.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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
};

// _NET_WM_STATE's actions.
constexpr long STATE_REMOVE = 0;
constexpr long STATE_ADD = 1;

// How a channel of 0x00RRGGBB lands in a pixel of the window's visual.
struct Channel {
    int shift = 0;  // of the channel's highest bit, from bit 0
    int bits = 8;
};

struct Geometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct Paste {
    bool waiting = false;
    bool incremental = false;
    bool triedString = false;  // the owner had no UTF-8, so Latin-1 was asked for
    Atom type = None;
    long long deadline = 0;
    std::string bytes;
};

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

    // The image the window shows, as large as the window.
    XImage* image = nullptr;
    XShmSegmentInfo shm = {};
    bool shmAvailable = false;
    bool shmAttached = false;
    int surfaceWidth = 0;
    int surfaceHeight = 0;
    bool surfaceStale = true;         // exposed, resized or never drawn
    std::vector<uint32_t> presented;  // the picture the image shows
    Placement placement;

    bool managed = false;  // a window manager that speaks EWMH runs
    bool managerFullScreen = false;
    bool fullScreen = false;
    Geometry windowed;  // where the window was before full screen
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
    Time lastEventTime = CurrentTime;

    // Requests wait in Xlib's buffer until flushed; flushing also reads the
    // connection, which an idle pass has no need of.
    bool unflushed = false;

    bool ownClipboard = false;
    std::string copied;  // UTF-8
    Paste paste;
};

Backend backend;
volatile sig_atomic_t closeSignalled = 0;

long long Now() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

void NoteCloseSignal(int /*signal*/) {
    closeSignalled = 1;
}

// SIGINT and SIGTERM arrive as the close request; a display that went away
// must never end the program through SIGPIPE.
void InstallSignalHandlers() {
    struct sigaction action = {};
    action.sa_handler = NoteCloseSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

[[noreturn]] int ConnectionLost(Display* /*display*/) {
    std::fprintf(stderr, "kestrum: lost the connection to the X display\n");
    std::fflush(stderr);
    _exit(1);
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

// Whether an EWMH window manager runs, and whether it knows full screen.
void LookForManager() {
    Display* display = backend.display;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    backend.managed = false;
    backend.managerFullScreen = false;
    if (XGetWindowProperty(display, backend.root, backend.atoms[NET_SUPPORTING_WM_CHECK], 0, 1,
                           False, XA_WINDOW, &type, &format, &count, &remaining,
                           &data) == Success &&
        data != nullptr) {
        backend.managed = type == XA_WINDOW && count == 1;
        XFree(data);
    }
    if (!backend.managed) {
        return;
    }
    data = nullptr;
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
    XClassHint classHint = {const_cast<char*>("kestrum"), const_cast<char*>("Kestrum")};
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
    std::vector<long> icon = {ICON_SIZE, ICON_SIZE};
    for (const uint8_t index : ICON_INDICES) {
        icon.push_back(static_cast<long>(ICON_PALETTE[index]));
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
    // A server on another machine, or one that refuses, cannot attach it.
    XErrorHandler previous = XSetErrorHandler(IgnoreError);
    const bool attached = XShmAttach(backend.display, &backend.shm) != 0;
    XSync(backend.display, False);
    XSetErrorHandler(previous);
    // Gone once both sides let go of it, however the program ends.
    shmctl(backend.shm.shmid, IPC_RMID, nullptr);
    if (!attached) {
        shmdt(backend.shm.shmaddr);
        image->data = nullptr;
        XDestroyImage(image);
        return nullptr;
    }
    backend.shmAttached = true;
    return image;
}

// An image as large as the window, in the server's shared memory where it
// offers that.
bool EnsureImage() {
    if (backend.image != nullptr && backend.image->width == backend.surfaceWidth &&
        backend.image->height == backend.surfaceHeight) {
        return true;
    }
    DestroyImage();
    if (backend.shmAvailable) {
        backend.image = CreateSharedImage(backend.surfaceWidth, backend.surfaceHeight);
        backend.shmAvailable = backend.image != nullptr;
    }
    if (backend.image == nullptr) {
        backend.image = XCreateImage(backend.display, backend.visual, backend.depth, ZPixmap, 0,
                                     nullptr, backend.surfaceWidth, backend.surfaceHeight, 32, 0);
        if (backend.image == nullptr) {
            return false;
        }
        backend.image->data = static_cast<char*>(
            std::calloc(static_cast<size_t>(backend.image->bytes_per_line), backend.surfaceHeight));
        if (backend.image->data == nullptr) {
            XDestroyImage(backend.image);
            backend.image = nullptr;
            return false;
        }
    }
    // Pixels are written as this machine's 32-bit words; Xlib converts for
    // a server that orders bytes the other way.
    backend.image->byte_order = LSBFirst;
    return true;
}

uint32_t* ImageRow(int y) {
    return reinterpret_cast<uint32_t*>(backend.image->data +
                                       static_cast<size_t>(y) * backend.image->bytes_per_line);
}

// Picture rows top..bottom, columns left..right, each pixel a square of
// scale × scale in the image.
void DrawPictureArea(const Raster& picture, int left, int top, int right, int bottom) {
    const Placement& at = backend.placement;
    const int scale = at.scale;
    for (int y = top; y <= bottom; ++y) {
        const uint32_t* source = picture.pixels.data() + static_cast<size_t>(y) * picture.width;
        uint32_t* first = ImageRow(at.top + y * scale) + at.left;
        for (int x = left; x <= right; ++x) {
            std::fill_n(first + x * scale, scale, VisualPixel(source[x]));
        }
        for (int copy = 1; copy < scale; ++copy) {
            std::copy(first + left * scale, first + (right + 1) * scale,
                      ImageRow(at.top + y * scale + copy) + at.left + left * scale);
        }
    }
}

void PutImageArea(int x, int y, int width, int height) {
    if (backend.shmAttached) {
        XShmPutImage(backend.display, backend.window, backend.gc, backend.image, x, y, x, y,
                     static_cast<unsigned>(width), static_cast<unsigned>(height), False);
    } else {
        XPutImage(backend.display, backend.window, backend.gc, backend.image, x, y, x, y,
                  static_cast<unsigned>(width), static_cast<unsigned>(height));
    }
}

void Present(Window& window) {
    Raster& framebuffer = window.framebuffer;
    if (!backend.surfaceStale &&
        (!framebuffer.changed || !ChangedAreaDiffers(framebuffer, backend.presented))) {
        framebuffer.changed = false;
        return;
    }
    if (!EnsureImage()) {
        return;
    }
    if (backend.surfaceStale) {
        backend.placement = PlacePicture(backend.surfaceWidth, backend.surfaceHeight,
                                         framebuffer.width, framebuffer.height);
        for (int y = 0; y < backend.surfaceHeight; ++y) {
            std::fill_n(ImageRow(y), backend.surfaceWidth, VisualPixel(0));
        }
        DrawPictureArea(framebuffer, 0, 0, framebuffer.width - 1, framebuffer.height - 1);
        PutImageArea(0, 0, backend.surfaceWidth, backend.surfaceHeight);
        backend.presented = framebuffer.pixels;
    } else {
        const int scale = backend.placement.scale;
        DrawPictureArea(framebuffer, framebuffer.changedLeft, framebuffer.changedTop,
                        framebuffer.changedRight, framebuffer.changedBottom);
        PutImageArea(backend.placement.left + framebuffer.changedLeft * scale,
                     backend.placement.top + framebuffer.changedTop * scale,
                     (framebuffer.changedRight - framebuffer.changedLeft + 1) * scale,
                     (framebuffer.changedBottom - framebuffer.changedTop + 1) * scale);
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

// With a manager that knows full screen, it covers the screen and gives the
// window back afterwards; with none, the window does it itself. A fixed
// size would keep some managers from covering the screen, so it is lifted
// for the while.
void SetFullScreen(bool fullScreen) {
    if (fullScreen == backend.fullScreen) {
        return;
    }
    Display* display = backend.display;
    if (fullScreen) {
        backend.windowed = ClientGeometry();
        backend.restoring = false;
    }
    backend.fullScreen = fullScreen;
    if (backend.managed && backend.managerFullScreen) {
        if (fullScreen) {
            SetSizeHints(false);
            SendWindowState(STATE_ADD, backend.atoms[NET_WM_STATE_FULLSCREEN]);
        } else {
            SendWindowState(STATE_REMOVE, backend.atoms[NET_WM_STATE_FULLSCREEN]);
            backend.restoring = true;
            backend.restoreRequests = 0;
            backend.restoreDeadline = Now() + RESTORE_PATIENCE_NS;
        }
    } else if (fullScreen) {
        const Screen* screen = DefaultScreenOfDisplay(display);
        XMoveResizeWindow(display, backend.window, 0, 0, static_cast<unsigned>(screen->width),
                          static_cast<unsigned>(screen->height));
        XRaiseWindow(display, backend.window);
    } else {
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
    if (HasState(WindowStates(), NET_WM_STATE_FULLSCREEN) &&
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

void FindModifiers() {
    backend.numLockMask = XkbKeysymToModifiers(backend.display, XK_Num_Lock);
    backend.altMask = XkbKeysymToModifiers(backend.display, XK_Alt_L);
    if (backend.altMask == 0) {
        backend.altMask = Mod1Mask;
    }
    backend.modifiersKnown = true;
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
    const int group = XkbGroupForCoreState(event.state);
    const KeySym base =
        XkbKeycodeToKeysym(backend.display, static_cast<KeyCode>(keycode), group, 0);
    const KeyTranslation translation = TranslateKey(static_cast<uint32_t>(base), modifiers);
    switch (translation.meaning) {
        case KeyMeaning::ToggleFullScreen:
            if (!repeat) {
                SetFullScreen(!backend.fullScreen);
            }
            return;
        case KeyMeaning::KeyString:
            PushKey(window.keys, translation.keyString);
            return;
        case KeyMeaning::Text:
            break;
    }
    // Ctrl with a key that has no meaning of its own is no typing.
    if (modifiers.control) {
        return;
    }
    unsigned consumed = 0;
    KeySym typed = NoSymbol;
    if (!XkbLookupKeySym(backend.display, static_cast<KeyCode>(keycode), event.state, &consumed,
                         &typed)) {
        return;
    }
    const uint32_t character = xkb_keysym_to_utf32(static_cast<xkb_keysym_t>(typed));
    if (character != 0) {
        std::string utf8;
        AppendUtf8(utf8, character);
        QueueTypedText(window, utf8);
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

// The copied text, in whatever form a requestor asks for that we offer.
void AnswerSelectionRequest(const XSelectionRequestEvent& request) {
    Display* display = backend.display;
    XEvent reply = {};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    reply.xselection.property = None;
    const Atom property = request.property == None ? request.target : request.property;
    const Atom* atoms = backend.atoms;
    if (request.selection == atoms[CLIPBOARD] && backend.ownClipboard) {
        if (request.target == atoms[TARGETS]) {
            const Atom targets[] = {atoms[TARGETS], atoms[UTF8_STRING], XA_STRING, atoms[TEXT],
                                    atoms[TEXT_PLAIN_UTF8]};
            XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(targets), 5);
            reply.xselection.property = property;
        } else if (request.target == atoms[UTF8_STRING] || request.target == atoms[TEXT] ||
                   request.target == atoms[TEXT_PLAIN_UTF8] || request.target == XA_STRING) {
            // What is copied is digits and an x: the same bytes in Latin-1.
            const Atom type = request.target == XA_STRING                ? XA_STRING
                              : request.target == atoms[TEXT_PLAIN_UTF8] ? atoms[TEXT_PLAIN_UTF8]
                                                                         : atoms[UTF8_STRING];
            XChangeProperty(display, request.requestor, property, type, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(backend.copied.data()),
                            static_cast<int>(backend.copied.size()));
            reply.xselection.property = property;
        }
    }
    XSendEvent(display, request.requestor, False, NoEventMask, &reply);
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
    if (closeSignalled != 0) {
        closeSignalled = 0;
        QueueCloseRequest(window);
    }
}

// Handles messages as they come until `deadline`, sleeping on the display
// connection in between and reading it only when the server sent something.
// A wait with no time left reads nothing new: it follows the sleep that
// has just read the connection, as a key poll does.
void HandleMessagesUntil(Window& window, long long deadline) {
    Present(window);
    HandleQueuedEvents(window);
    Flush();
    for (long long now = Now();; now = Now()) {
        CheckTimers(window, now);
        if (now >= deadline) {
            break;
        }
        const long long remaining = deadline - now;
        const timespec timeout = {static_cast<time_t>(remaining / 1000000000LL),
                                  static_cast<long>(remaining % 1000000000LL)};
        pollfd connection = {backend.fd, POLLIN, 0};
        if (ppoll(&connection, 1, &timeout, nullptr) > 0) {
            // Reads what is there; a closed connection ends the program.
            XEventsQueued(backend.display, QueuedAfterReading);
            HandleQueuedEvents(window);
            Present(window);  // a window exposed meanwhile shows the picture again
            Flush();
        }
    }
}

OpenResult Open(Window& window, std::string& error) {
    InstallSignalHandlers();
    XSetIOErrorHandler(ConnectionLost);
    std::string complaint;
    backend.display = OpenDisplayQuietly(complaint);
    if (backend.display == nullptr) {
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
    Bool supported = False;
    backend.detectableRepeat = XkbSetDetectableAutoRepeat(display, True, &supported) && supported;
    LookForManager();

    const int scale = window.scale > 0 ? window.scale : DesktopScale(display);
    const Screen* screen = DefaultScreenOfDisplay(display);
    backend.surfaceWidth = window.framebuffer.width * scale;
    backend.surfaceHeight = window.framebuffer.height * scale;
    backend.windowed = {(screen->width - backend.surfaceWidth) / 2,
                        (screen->height - backend.surfaceHeight) / 2, backend.surfaceWidth,
                        backend.surfaceHeight};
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
    HandleMessagesUntil(window, Now() + std::max(milliseconds, 0) * 1000000LL);
}

// The desktop's bell stands for the tone; the wait keeps its length.
void Beep(Window& window, int /*hertz*/, int milliseconds) {
    XBell(backend.display, 0);
    HandleMessagesUntil(window, Now() + std::max(milliseconds, 0) * 1000000LL);
}

// The owner answers in its own time, or never: the request never waits for
// it and never takes the clipboard from it.
void RequestClipboard(Window& window) {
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

void WriteClipboard(Window& /*window*/, const std::string& utf8) {
    backend.copied = utf8;
    XSetSelectionOwner(backend.display, backend.atoms[CLIPBOARD], backend.window,
                       backend.lastEventTime);
    backend.ownClipboard = true;
    XFlush(backend.display);
}

void Close(Window& /*window*/) {
    if (backend.fullScreen) {
        SetFullScreen(false);
    }
    DestroyImage();
    XDestroyWindow(backend.display, backend.window);
    XCloseDisplay(backend.display);
    backend = Backend();
}

}  // namespace

const WindowBackend X11_BACKEND = {Open, Wait, Beep, RequestClipboard, WriteClipboard, Close};

extern "C" __attribute__((visibility("default"))) const WindowBackend* KestrumX11Backend() {
    return &X11_BACKEND;
}
