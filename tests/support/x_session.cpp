#include "x_session.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>

#include "glyph_reading.h"
#include "xvfb.h"

namespace {

// Several passes of a loop that polls the mouse every 10 ms.
constexpr auto BUTTON_HOLD = std::chrono::milliseconds(40);
// How long a window manager may take to frame a window once it runs.
constexpr auto PROBE_PATIENCE = std::chrono::milliseconds(2000);
// A request's source in EWMH messages: a pager or the user, not the program.
constexpr long FROM_USER = 2;

// Xlib's default handler ends the process; a test should rather fail.
int lastXError = 0;
int RecordXError(Display* /*display*/, XErrorEvent* event) {
    lastXError = event->error_code;
    return 0;
}

// The window a property of type WINDOW names, or 0.
Window PropertyWindow(Display* display, Window window, Atom property) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    Window value = 0;
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_WINDOW, &type, &format,
                           &count, &remaining, &data) == Success &&
        data != nullptr) {
        if (type == XA_WINDOW && format == 32 && count == 1) {
            value = *reinterpret_cast<Window*>(data);
        }
        XFree(data);
    }
    return value;
}

unsigned long PropertyCardinal(Display* display, Window window, Atom property, bool& found) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    found = false;
    unsigned long value = 0;
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &remaining, &data) == Success &&
        data != nullptr) {
        if (type == XA_CARDINAL && format == 32 && count == 1) {
            value = *reinterpret_cast<unsigned long*>(data);
            found = true;
        }
        XFree(data);
    }
    return value;
}

// What the window's pixel values show, as 0x00RRGGBB: from the visual's
// masks where it has them, else from its colour map.
class PixelColours {
  public:
    PixelColours(Display* display, Visual* visual, Colormap colourMap)
        : display_(display), visual_(visual), colourMap_(colourMap) {}

    uint32_t Of(unsigned long pixel) {
        if (visual_->c_class == TrueColor) {
            return Channel(pixel, visual_->red_mask) << 16 |
                   Channel(pixel, visual_->green_mask) << 8 | Channel(pixel, visual_->blue_mask);
        }
        const auto known = mapped_.find(pixel);
        if (known != mapped_.end()) {
            return known->second;
        }
        XColor colour = {};
        colour.pixel = pixel;
        XQueryColor(display_, colourMap_, &colour);
        const uint32_t rgb = static_cast<uint32_t>(colour.red >> 8) << 16 |
                             static_cast<uint32_t>(colour.green >> 8) << 8 | colour.blue >> 8;
        mapped_.emplace(pixel, rgb);
        return rgb;
    }

  private:
    // The channel under `mask`, stretched to 8 bits.
    static uint32_t Channel(unsigned long pixel, unsigned long mask) {
        if (mask == 0) {
            return 0;
        }
        const int shift = __builtin_ctzl(mask);
        const unsigned long largest = mask >> shift;
        return static_cast<uint32_t>(((pixel & mask) >> shift) * 255 / largest);
    }

    Display* display_;
    Visual* visual_;
    Colormap colourMap_;
    std::map<unsigned long, uint32_t> mapped_;
};

Window ParentOf(Display* display, Window window) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) {
        return 0;
    }
    if (children != nullptr) {
        XFree(children);
    }
    return parent;
}

// The program's window is the client the manager reparents, somewhere below
// the root; without a manager, one of the root's children.
Window FindByPid(Display* display, Window parent, Atom pidAtom, unsigned long pid) {
    Window root = 0;
    Window parentOfParent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &root, &parentOfParent, &children, &count)) {
        return 0;
    }
    Window found = 0;
    for (unsigned int i = 0; i < count && found == 0; ++i) {
        bool hasPid = false;
        XWindowAttributes attributes;
        if (PropertyCardinal(display, children[i], pidAtom, hasPid) == pid && hasPid &&
            XGetWindowAttributes(display, children[i], &attributes) &&
            attributes.map_state == IsViewable) {
            found = children[i];
        } else {
            found = FindByPid(display, children[i], pidAtom, pid);
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

// Each manager with what keeps it to this one server and its own settings:
// no compositor (the window's own pixels are read back), no session manager.
std::vector<std::string> ManagerCommand(WindowManager manager) {
    switch (manager) {
        case WindowManager::OPENBOX:
            return {"openbox", "--sm-disable"};
        case WindowManager::XFWM4:
            // It keeps its settings behind a session bus of its own.
            return {"dbus-run-session", "--", "xfwm4", "--compositor=off", "--sm-client-disable"};
        case WindowManager::METACITY:
            // A bus of its own too, so none is started on the server that
            // would outlive the test.
            return {"dbus-run-session", "--", "metacity", "--no-composite", "--sm-disable"};
        case WindowManager::STAND_IN:
            return {STAND_IN_MANAGER_BINARY};
        case WindowManager::NONE:
            break;
    }
    return {};
}

}  // namespace

const char* NameOf(WindowManager manager) {
    switch (manager) {
        case WindowManager::NONE:
            return "NoManager";
        case WindowManager::OPENBOX:
            return "Openbox";
        case WindowManager::XFWM4:
            return "Xfwm4";
        case WindowManager::METACITY:
            return "Metacity";
        case WindowManager::STAND_IN:
            return "StandIn";
    }
    return "";
}

std::ostream& operator<<(std::ostream& stream, const Rectangle& rectangle) {
    return stream << rectangle.width << "x" << rectangle.height << " at " << rectangle.x << ","
                  << rectangle.y;
}

XSession::~XSession() {
    if (serverStopped_) {
        kill(server_.Pid(), SIGCONT);
    }
    if (display_ != nullptr) {
        XCloseDisplay(display_);
    }
    // The manager ends once its server is gone, and a session bus started
    // for it goes with it; killed first, it would leave the bus behind.
    constexpr std::chrono::milliseconds KILL_NOW{0};
    program_.WaitForExit(KILL_NOW);
    server_.WaitForExit(KILL_NOW);
    manager_.WaitForExit(DEFAULT_TIMEOUT);
    if (!configHome_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(configHome_, ignored);
    }
}

::testing::AssertionResult XSession::StartServer(const SessionOptions& options) {
    std::vector<std::string> serverOptions = {"-screen",   "0",   options.screen,
                                              "-nolisten", "tcp", "-noreset"};
    serverOptions.insert(serverOptions.end(), options.serverArguments.begin(),
                         options.serverArguments.end());
    if (options.overTcp) {
        serverOptions.insert(serverOptions.end(), {"-listen", "tcp"});
    }
    ::testing::AssertionResult started =
        StartXvfb(server_, serverOptions, displayName_, options.serverWrapper);
    if (!started) {
        return started;
    }
    XSetErrorHandler(RecordXError);
    display_ = XOpenDisplay(displayName_.c_str());
    if (display_ == nullptr) {
        return ::testing::AssertionFailure() << "cannot connect to Xvfb at " << displayName_;
    }
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(display_, &eventBase, &errorBase, &major, &minor)) {
        return ::testing::AssertionFailure() << "Xvfb lacks the XTEST extension";
    }
    if (!options.resources.empty()) {
        XChangeProperty(display_, DefaultRootWindow(display_), XA_RESOURCE_MANAGER, XA_STRING, 8,
                        PropModeReplace,
                        reinterpret_cast<const unsigned char*>(options.resources.data()),
                        static_cast<int>(options.resources.size()));
    }
    XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
    Flush();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult XSession::StartManager(WindowManager manager) {
    managerKind_ = manager;
    if (manager == WindowManager::NONE) {
        return ::testing::AssertionSuccess();
    }
    char configTemplate[] = "/tmp/kestrum-e2e-manager-XXXXXX";
    if (mkdtemp(configTemplate) == nullptr) {
        return ::testing::AssertionFailure() << "cannot make a settings folder for the manager";
    }
    configHome_ = configTemplate;
    std::string error;
    std::vector<std::string> command = ManagerCommand(manager);
    command.insert(command.end(), managerArguments_.begin(), managerArguments_.end());
    if (!manager_.Start(
            command,
            {"DISPLAY=" + displayName_, "XDG_CONFIG_HOME=" + configHome_ + "/config",
             "XDG_CACHE_HOME=" + configHome_ + "/cache", "XDG_DATA_HOME=" + configHome_ + "/data",
             "DBUS_SESSION_BUS_ADDRESS", "SESSION_MANAGER", "NO_AT_BRIDGE=1", "WAYLAND_DISPLAY"},
            error)) {
        return ::testing::AssertionFailure() << "cannot start " << NameOf(manager) << ": " << error;
    }
    // A manager owns WM_S0 and names its check window on the root once it
    // has taken the screen; it manages new windows once it frames one. A
    // window mapped while it still starts may be lost, so each probe waits
    // only a while before the next is tried.
    const Window root = DefaultRootWindow(display_);
    const Atom selection = XInternAtom(display_, "WM_S0", False);
    const Atom check = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
    const bool taken = WaitFor([&] {
        if (!manager_.Running()) {
            return true;
        }
        const Window checkWindow = PropertyWindow(display_, root, check);
        lastXError = 0;
        const bool named = XGetSelectionOwner(display_, selection) != 0 && checkWindow != 0 &&
                           PropertyWindow(display_, checkWindow, check) == checkWindow;
        XSync(display_, False);
        return named && lastXError == 0;
    });
    const bool managing =
        taken && WaitFor([&] {
            if (!manager_.Running()) {
                return true;
            }
            const Window probe = XCreateSimpleWindow(display_, root, 0, 0, 100, 100, 0, 0, 0);
            XMapWindow(display_, probe);
            Flush();
            const bool framed =
                WaitFor([&] { return ParentOf(display_, probe) != root; }, PROBE_PATIENCE);
            XDestroyWindow(display_, probe);
            Flush();
            return framed;
        });
    if (!manager_.Running()) {
        return ::testing::AssertionFailure() << NameOf(manager) << " ended: " << manager_.Output();
    }
    if (!managing) {
        return ::testing::AssertionFailure()
               << NameOf(manager) << " does not manage the screen: " << manager_.Output();
    }
    // Its own windows and the probes are no concern of the tests.
    WindowWasCreated();
    windowCreated_ = false;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult XSession::Start(const SessionOptions& options) {
    ::testing::AssertionResult server = StartServer(options);
    if (!server) {
        return server;
    }
    managerArguments_ = options.managerArguments;
    ::testing::AssertionResult manager = StartManager(options.manager);
    if (!manager) {
        return manager;
    }
    if (options.prepare) {
        ::testing::AssertionResult prepared = options.prepare(*this);
        if (!prepared) {
            return prepared;
        }
    }
    // Only the X server named here, whatever display the tests run under,
    // and at the scale the test sets.
    const std::string host = options.overTcp ? "127.0.0.1" : "";
    std::vector<std::string> changes = {"DISPLAY=" + host + displayName_, "WAYLAND_DISPLAY",
                                        "KESTRUM_BACKEND", "KESTRUM_SCALE", "GDK_SCALE"};
    changes.insert(changes.end(), options.environment.begin(), options.environment.end());
    std::vector<std::string> command = {options.program};
    command.insert(command.end(), options.arguments.begin(), options.arguments.end());
    std::string error;
    if (!program_.Start(command, changes, error)) {
        return ::testing::AssertionFailure() << "cannot start " << options.program << ": " << error;
    }
    return ::testing::AssertionSuccess();
}

bool XSession::WindowWasCreated() {
    bool created = false;
    XSync(display_, False);
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        created = created || event.type == CreateNotify;
    }
    windowCreated_ = windowCreated_ || created;
    return windowCreated_;
}

::testing::AssertionResult XSession::Launch(const std::string& program,
                                            const std::vector<std::string>& environment) {
    SessionOptions options;
    options.program = program;
    options.environment = environment;
    return Launch(options);
}

::testing::AssertionResult XSession::Launch(const SessionOptions& options) {
    ::testing::AssertionResult started = Start(options);
    if (!started) {
        return started;
    }
    ::testing::AssertionResult window = FindWindow();
    if (!window) {
        return window;
    }
    // The first frame presented after the window's black one is finished: the
    // program draws its whole screen before its loop first sleeps.
    const bool drawn = WaitFor([&] {
        const Picture picture = Capture();
        for (const uint32_t pixel : picture.pixels) {
            if (pixel != 0) {
                return true;
            }
        }
        return false;
    });
    if (!drawn) {
        return ::testing::AssertionFailure() << "the window stayed black";
    }
    Focus();
    return ::testing::AssertionSuccess();
}

void XSession::Focus() {
    XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
    Flush();
}

void XSession::Unfocus() {
    XSetInputFocus(display_, None, RevertToNone, CurrentTime);
    Flush();
}

::testing::AssertionResult XSession::FindWindow() {
    const Atom pidAtom = XInternAtom(display_, "_NET_WM_PID", False);
    const bool found = WaitFor([&] {
        if (!program_.Running()) {
            return true;
        }
        // A window that goes away while the tree is walked is no error.
        window_ = FindByPid(display_, DefaultRootWindow(display_), pidAtom,
                            static_cast<unsigned long>(program_.Pid()));
        return window_ != 0;
    });
    if (!program_.Running()) {
        return ::testing::AssertionFailure()
               << "the program ended with status " << program_.WaitForExit(DEFAULT_TIMEOUT)
               << " before showing a window: " << program_.Output();
    }
    if (!found) {
        return ::testing::AssertionFailure() << "no window of the program appeared";
    }
    return ::testing::AssertionSuccess();
}

void XSession::Flush() {
    XSync(display_, False);
}

unsigned XSession::KeycodeFor(unsigned long keysym) {
    KeyCode code = XKeysymToKeycode(display_, keysym);
    if (code != 0) {
        return code;
    }
    int first = 0;
    int last = 0;
    XDisplayKeycodes(display_, &first, &last);
    for (int candidate = last; candidate >= first && code == 0; --candidate) {
        int perKeycode = 0;
        KeySym* symbols =
            XGetKeyboardMapping(display_, static_cast<KeyCode>(candidate), 1, &perKeycode);
        bool spare = true;
        for (int i = 0; i < perKeycode; ++i) {
            spare = spare && symbols[i] == NoSymbol;
        }
        XFree(symbols);
        if (spare) {
            code = static_cast<KeyCode>(candidate);
        }
    }
    KeySym mapped = keysym;
    XChangeKeyboardMapping(display_, code, 1, &mapped, 1);
    Flush();
    return code;
}

void XSession::SendKey(unsigned long keysym, bool press) {
    XTestFakeKeyEvent(display_, KeycodeFor(keysym), press ? True : False, CurrentTime);
}

void XSession::PressKey(unsigned long keysym, const std::vector<unsigned long>& modifiers) {
    PressKeycode(KeycodeFor(keysym), modifiers);
}

void XSession::KeyDown(unsigned long keysym) {
    SendKey(keysym, true);
    Flush();
}

void XSession::KeyUp(unsigned long keysym) {
    SendKey(keysym, false);
    Flush();
}

void XSession::TypeText(const std::string& utf8) {
    for (size_t at = 0; at < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[at]);
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t point = length == 1 ? lead : lead & (0x7F >> length);
        for (int i = 1; i < length && at + i < utf8.size(); ++i) {
            point = (point << 6) | (static_cast<unsigned char>(utf8[at + i]) & 0x3F);
        }
        at += length;
        // Latin-1 characters are their own keysyms; the rest are offset.
        const KeySym keysym = point == '\n' ? XK_Return : point < 0x100 ? point : 0x1000000 | point;
        const KeyCode code = KeycodeFor(keysym);
        const bool shifted = XkbKeycodeToKeysym(display_, code, 0, 0) != keysym &&
                             XkbKeycodeToKeysym(display_, code, 0, 1) == keysym;
        if (shifted) {
            PressKey(keysym, {XK_Shift_L});
        } else {
            PressKey(keysym);
        }
    }
}

void XSession::MovePointer(int x, int y) {
    int rootX = 0;
    int rootY = 0;
    Window child = 0;
    XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), x, y, &rootX, &rootY,
                          &child);
    XTestFakeMotionEvent(display_, DefaultScreen(display_), rootX, rootY, CurrentTime);
    Flush();
}

void XSession::PressButton(unsigned button) {
    XTestFakeButtonEvent(display_, button, True, CurrentTime);
    Flush();
}

void XSession::ReleaseButton(unsigned button) {
    XTestFakeButtonEvent(display_, button, False, CurrentTime);
    Flush();
}

void XSession::Click(int x, int y, unsigned button) {
    MovePointer(x, y);
    PressButton(button);
    std::this_thread::sleep_for(BUTTON_HOLD);
    ReleaseButton(button);
}

void XSession::SendCloseRequest() {
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window_;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, window_, False, NoEventMask, &event);
    Flush();
}

Picture XSession::CaptureArea(int x, int y, int width, int height) {
    Picture picture;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, window_, &attributes)) {
        return picture;
    }
    lastXError = 0;
    XImage* image = XGetImage(display_, window_, x, y, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return picture;
    }
    PixelColours colours(display_, attributes.visual, attributes.colormap);
    picture.width = width;
    picture.height = height;
    picture.pixels.reserve(static_cast<size_t>(width) * height);
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            picture.pixels.push_back(colours.Of(XGetPixel(image, column, row)));
        }
    }
    XDestroyImage(image);
    return picture;
}

Picture XSession::Capture() {
    return CaptureArea(0, 0, ClientWidth(), ClientHeight());
}

uint32_t XSession::PixelAt(int x, int y) {
    const Picture picture = CaptureArea(x, y, 1, 1);
    return picture.pixels.empty() ? ~0u : picture.pixels[0];
}

bool XSession::CellMatchesGlyph(int row, int column, uint8_t code, uint32_t foreground,
                                uint32_t background) {
    return CellsMatchText(row, column, std::string(1, static_cast<char>(code)), foreground,
                          background);
}

bool XSession::CellsMatchText(int row, int column, const std::string& text, uint32_t foreground,
                              uint32_t background) {
    const CellArea area = TextCells(row, column, text.size());
    return ShowsText(CaptureArea(area.x, area.y, area.width, area.height), text, foreground,
                     background);
}

std::string XSession::Title() {
    const Atom name = XInternAtom(display_, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display_, window_, name, 0, 1024, False, utf8, &type, &format, &count,
                           &remaining, &data) == Success &&
        data != nullptr) {
        if (type == utf8 && format == 8) {
            title.assign(reinterpret_cast<const char*>(data), count);
        }
        XFree(data);
    }
    return title;
}

std::string XSession::LegacyTitle() {
    XTextProperty property = {};
    std::string title;
    if (!XGetWMName(display_, window_, &property)) {
        return title;
    }
    // The conversion follows the locale's character set, as in the tools.
    const std::string previous = std::setlocale(LC_CTYPE, nullptr);
    std::setlocale(LC_CTYPE, "C.UTF-8");
    char** list = nullptr;
    int count = 0;
    if (XmbTextPropertyToTextList(display_, &property, &list, &count) >= Success && count > 0) {
        title = list[0];
    }
    if (list != nullptr) {
        XFreeStringList(list);
    }
    std::setlocale(LC_CTYPE, previous.c_str());
    XFree(property.value);
    return title;
}

SizeHints XSession::NormalHints() {
    SizeHints hints;
    XSizeHints* sizes = XAllocSizeHints();
    long supplied = 0;
    if (XGetWMNormalHints(display_, window_, sizes, &supplied)) {
        if ((sizes->flags & PMinSize) != 0) {
            hints.minWidth = sizes->min_width;
            hints.minHeight = sizes->min_height;
        }
        if ((sizes->flags & PMaxSize) != 0) {
            hints.maxWidth = sizes->max_width;
            hints.maxHeight = sizes->max_height;
        }
    }
    XFree(sizes);
    return hints;
}

Rectangle XSession::ClientGeometry() {
    Rectangle geometry;
    XWindowAttributes attributes;
    Window child = 0;
    if (XGetWindowAttributes(display_, window_, &attributes) &&
        XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), 0, 0, &geometry.x,
                              &geometry.y, &child)) {
        geometry.width = attributes.width;
        geometry.height = attributes.height;
    }
    return geometry;
}

// The root's own size: Xlib's record of the screen keeps the size it had
// when the connection opened.
Rectangle XSession::ScreenGeometry() {
    Window root = 0;
    int x = 0;
    int y = 0;
    unsigned width = 0;
    unsigned height = 0;
    unsigned border = 0;
    unsigned depth = 0;
    XGetGeometry(display_, DefaultRootWindow(display_), &root, &x, &y, &width, &height, &border,
                 &depth);
    return {0, 0, static_cast<int>(width), static_cast<int>(height)};
}

bool XSession::IsFullScreen() {
    return ClientGeometry() == ScreenGeometry();
}

std::vector<std::string> XSession::AtomList(const char* property) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    std::vector<std::string> names;
    if (XGetWindowProperty(display_, window_, XInternAtom(display_, property, False), 0, 1024,
                           False, XA_ATOM, &type, &format, &count, &remaining, &data) == Success &&
        data != nullptr) {
        if (type == XA_ATOM && format == 32) {
            const Atom* atoms = reinterpret_cast<const Atom*>(data);
            for (unsigned long i = 0; i < count; ++i) {
                char* name = XGetAtomName(display_, atoms[i]);
                if (name != nullptr) {
                    names.emplace_back(name);
                    XFree(name);
                }
            }
        }
        XFree(data);
    }
    return names;
}

std::vector<std::string> XSession::AllowedActions() {
    return AtomList("_NET_WM_ALLOWED_ACTIONS");
}

std::vector<std::string> XSession::WindowState() {
    return AtomList("_NET_WM_STATE");
}

void XSession::SendToRoot(const char* message, const std::vector<long>& data) {
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window_;
    event.xclient.message_type = XInternAtom(display_, message, False);
    event.xclient.format = 32;
    std::copy(data.begin(), data.end(), event.xclient.data.l);
    XSendEvent(display_, DefaultRootWindow(display_), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    Flush();
}

void XSession::RequestMaximise() {
    constexpr long ADD = 1;
    SendToRoot(
        "_NET_WM_STATE",
        {ADD, static_cast<long>(XInternAtom(display_, "_NET_WM_STATE_MAXIMIZED_HORZ", False)),
         static_cast<long>(XInternAtom(display_, "_NET_WM_STATE_MAXIMIZED_VERT", False)),
         FROM_USER});
}

void XSession::RequestClose() {
    if (managerKind_ == WindowManager::NONE) {
        SendCloseRequest();
        return;
    }
    SendToRoot("_NET_CLOSE_WINDOW", {CurrentTime, FROM_USER});
}

bool XSession::HasProperty(const std::string& name) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    const bool found =
        XGetWindowProperty(display_, window_, XInternAtom(display_, name.c_str(), False), 0, 0,
                           False, AnyPropertyType, &type, &format, &count, &remaining,
                           &data) == Success &&
        type != 0;
    if (data != nullptr) {
        XFree(data);
    }
    return found;
}

int XSession::ClientWidth() {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display_, window_, &attributes) ? attributes.width : 0;
}

int XSession::ClientHeight() {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display_, window_, &attributes) ? attributes.height : 0;
}

int XSession::WaitForExit(std::chrono::milliseconds timeout) {
    return program_.WaitForExit(timeout);
}

void XSession::ClickHeld(int x, int y, std::chrono::milliseconds hold) {
    MovePointer(x, y);
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    if (hold.count() > 0) {
        Flush();
        std::this_thread::sleep_for(hold);
    }
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    Flush();
}

void XSession::SweepPointer(int x1, int y1, int x2, int y2, int moves) {
    constexpr int MOVES_PER_FLUSH = 1000;
    int left = 0;
    int top = 0;
    Window child = 0;
    XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), 0, 0, &left, &top,
                          &child);
    for (int i = 0; i < moves; ++i) {
        const bool first = i % 2 == 0;
        XTestFakeMotionEvent(display_, DefaultScreen(display_), left + (first ? x1 : x2),
                             top + (first ? y1 : y2), CurrentTime);
        if (i % MOVES_PER_FLUSH == MOVES_PER_FLUSH - 1) {
            XFlush(display_);
        }
    }
    Flush();
}

void XSession::SignalProgram(int signal) {
    kill(program_.Pid(), signal);
}

void XSession::KillServer(int signal) {
    if (display_ != nullptr) {
        XCloseDisplay(display_);
        display_ = nullptr;
    }
    kill(server_.Pid(), signal);
    server_.WaitForExit(DEFAULT_TIMEOUT);
}

void XSession::SendSyntheticKey(unsigned long keysym, bool control) {
    XEvent event = {};
    event.xkey.display = display_;
    event.xkey.window = window_;
    event.xkey.root = DefaultRootWindow(display_);
    event.xkey.time = CurrentTime;
    event.xkey.same_screen = True;
    event.xkey.state = control ? ControlMask : 0;
    event.xkey.keycode = KeycodeFor(keysym);
    for (const int type : {KeyPress, KeyRelease}) {
        event.xkey.type = type;
        XSendEvent(display_, window_, True, type == KeyPress ? KeyPressMask : KeyReleaseMask,
                   &event);
    }
    Flush();
}
void XSession::DestroyProgramWindow() {
    XDestroyWindow(display_, window_);
    Flush();
}

void XSession::KillProgramClient() {
    XKillClient(display_, window_);
    Flush();
}

void XSession::StopServer() {
    kill(server_.Pid(), SIGSTOP);
    serverStopped_ = true;
}

std::string XSession::WindowClass() {
    XClassHint hint = {};
    std::string name;
    if (XGetClassHint(display_, window_, &hint)) {
        name = hint.res_class;
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    return name;
}

void XSession::ResizeWindow(int width, int height) {
    XResizeWindow(display_, window_, static_cast<unsigned>(width), static_cast<unsigned>(height));
    Flush();
}

void XSession::PassWindowOver() {
    const Rectangle client = ClientGeometry();
    XSetWindowAttributes attributes = {};
    attributes.override_redirect = True;
    attributes.background_pixel = WhitePixel(display_, DefaultScreen(display_));
    const Window cover = XCreateWindow(
        display_, DefaultRootWindow(display_), client.x, client.y,
        static_cast<unsigned>(client.width), static_cast<unsigned>(client.height), 0,
        CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(display_, cover);
    Flush();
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

::testing::AssertionResult XSession::StartWindowManager(WindowManager manager) {
    return StartManager(manager);
}

void XSession::KillManager(int signal) {
    kill(manager_.Pid(), signal);
    manager_.WaitForExit(DEFAULT_TIMEOUT);
    managerKind_ = WindowManager::NONE;
}

::testing::AssertionResult XSession::Xrandr(const std::vector<std::string>& arguments) {
    std::vector<std::string> command = {"xrandr"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    ChildProcess xrandr;
    std::string error;
    if (!xrandr.Start(command, {"DISPLAY=" + displayName_}, error)) {
        return ::testing::AssertionFailure() << "cannot run xrandr: " << error;
    }
    const int status = xrandr.WaitForExit(DEFAULT_TIMEOUT);
    if (status != 0) {
        return ::testing::AssertionFailure()
               << "xrandr ended with status " << status << ": " << xrandr.Output();
    }
    return ::testing::AssertionSuccess();
}

void XSession::MovePointerOnScreen(int x, int y) {
    XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, CurrentTime);
    Flush();
}

::testing::AssertionResult XSession::SetKeyboard(
    const std::vector<std::string>& setxkbmapArguments) {
    std::vector<std::string> command = {"setxkbmap"};
    command.insert(command.end(), setxkbmapArguments.begin(), setxkbmapArguments.end());
    ChildProcess setxkbmap;
    std::string error;
    if (!setxkbmap.Start(command, {"DISPLAY=" + displayName_}, error)) {
        return ::testing::AssertionFailure() << "cannot run setxkbmap: " << error;
    }
    const int status = setxkbmap.WaitForExit(DEFAULT_TIMEOUT);
    if (status != 0) {
        return ::testing::AssertionFailure()
               << "setxkbmap ended with " << status << ": " << setxkbmap.Output();
    }
    // Reads the server's news of the new keyboard, so that keysyms are looked
    // up in it from here on.
    XSync(display_, False);
    return ::testing::AssertionSuccess();
}

void XSession::LockKeyboardGroup(int group) {
    XkbLockGroup(display_, XkbUseCoreKbd, static_cast<unsigned>(group));
    XSync(display_, False);
}

void XSession::PressKeycode(unsigned keycode, const std::vector<unsigned long>& modifiers) {
    for (const unsigned long modifier : modifiers) {
        SendKey(modifier, true);
    }
    XTestFakeKeyEvent(display_, keycode, True, CurrentTime);
    XTestFakeKeyEvent(display_, keycode, False, CurrentTime);
    for (auto modifier = modifiers.rbegin(); modifier != modifiers.rend(); ++modifier) {
        SendKey(*modifier, false);
    }
    Flush();
}
