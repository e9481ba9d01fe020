// The session's start and end: the server, its manager, the program and
// its window, and the tools run on the server.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "x_session_internal.h"
#include "xvfb.h"

int lastXError = 0;

int RecordXError(Display* /*display*/, XErrorEvent* event) {
    lastXError = event->error_code;
    return 0;
}

namespace {

// How long a window manager may take to frame a window once it runs.
constexpr auto PROBE_PATIENCE = std::chrono::milliseconds(2000);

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
        case WindowManager::AWESOME:
            // It looks for a session bus, and would start one on the server
            // that outlived the test.
            return {"dbus-run-session", "--", "awesome"};
        case WindowManager::FLUXBOX:
            return {"fluxbox"};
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
        case WindowManager::AWESOME:
            return "Awesome";
        case WindowManager::FLUXBOX:
            return "Fluxbox";
        case WindowManager::STAND_IN:
            return "StandIn";
    }
    return "";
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
            // Some keep their settings in the home folder itself.
            {"DISPLAY=" + displayName_, "HOME=" + configHome_,
             "XDG_CONFIG_HOME=" + configHome_ + "/config",
             "XDG_CACHE_HOME=" + configHome_ + "/cache", "XDG_DATA_HOME=" + configHome_ + "/data",
             "DBUS_SESSION_BUS_ADDRESS", "SESSION_MANAGER", "NO_AT_BRIDGE=1", "WAYLAND_DISPLAY"},
            error)) {
        return ::testing::AssertionFailure() << "cannot start " << NameOf(manager) << ": " << error;
    }
    // A manager names its check window on the root once it has taken the
    // screen (some own WM_S0 too, not all); it manages new windows once it
    // frames one. A window mapped while it still starts may be lost, so each
    // probe waits only a while before the next is tried.
    const Window root = DefaultRootWindow(display_);
    const Atom check = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
    const bool taken = WaitFor([&] {
        if (!manager_.Running()) {
            return true;
        }
        const Window checkWindow = PropertyWindow(display_, root, check);
        lastXError = 0;
        const bool named =
            checkWindow != 0 && PropertyWindow(display_, checkWindow, check) == checkWindow;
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
    ::testing::AssertionResult window = FindWindow(options.windowPatience);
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

::testing::AssertionResult XSession::FindWindow(std::chrono::milliseconds patience) {
    const Atom pidAtom = XInternAtom(display_, "_NET_WM_PID", False);
    const bool found = WaitFor(
        [&] {
            if (!program_.Running()) {
                return true;
            }
            // A window that goes away while the tree is walked is no error.
            window_ = FindByPid(display_, DefaultRootWindow(display_), pidAtom,
                                static_cast<unsigned long>(program_.Pid()));
            return window_ != 0;
        },
        patience);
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

int XSession::WaitForExit(std::chrono::milliseconds timeout) {
    return program_.WaitForExit(timeout);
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

void XSession::StopServer() {
    kill(server_.Pid(), SIGSTOP);
    serverStopped_ = true;
}

::testing::AssertionResult XSession::StartWindowManager(WindowManager manager) {
    return StartManager(manager);
}

::testing::AssertionResult XSession::KillManager(int signal) {
    kill(manager_.Pid(), signal);
    manager_.WaitForExit(DEFAULT_TIMEOUT);
    managerKind_ = WindowManager::NONE;
    // The server hands the manager's windows back to the root once it sees
    // the connection closed, which may be after the process has ended: a
    // focus given to the window before then is lost with its frame.
    const Window root = DefaultRootWindow(display_);
    const bool handedBack = window_ == 0 || WaitFor([&] {
                                XWindowAttributes attributes;
                                return ParentOf(display_, window_) == root &&
                                       XGetWindowAttributes(display_, window_, &attributes) &&
                                       attributes.map_state == IsViewable;
                            });
    if (!handedBack) {
        return ::testing::AssertionFailure() << "the window is not on the root again";
    }
    return ::testing::AssertionSuccess();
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
