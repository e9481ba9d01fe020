#include "logged_session.h"

#include <signal.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

// The output, which a full-screen window covers.
constexpr int OUTPUT_WIDTH = 1280;
constexpr int OUTPUT_HEIGHT = 1024;
// xdg-decoration's mode of a title bar the compositor draws.
constexpr const char* SERVER_SIDE = "zxdg_toplevel_decoration_v1@";

// A line of libwayland's protocol log: "[1234.567]  -> wl_surface@3.commit()".
bool IsProtocolLine(const std::string& line) {
    return line.size() > 2 && line[0] == '[' && line.find("] ") != std::string::npos &&
           line.find('@') != std::string::npos;
}

// The text of the last request `name("...")` in `log`.
std::string LastQuoted(const std::string& log, const std::string& name) {
    const size_t at = log.rfind("." + name + "(\"");
    if (at == std::string::npos) {
        return {};
    }
    const size_t start = at + name.size() + 3;
    return log.substr(start, log.find("\")", start) - start);
}

// The numbers of the last `name(a, b...)` in `log`; false where it is not there.
bool LastNumbers(const std::string& log, const std::string& name, int& a, int& b, int& c, int& d) {
    const size_t at = log.rfind("." + name + "(");
    return at != std::string::npos &&
           std::sscanf(log.c_str() + at + name.size() + 2, "%d, %d, %d, %d", &a, &b, &c, &d) >= 2;
}

}  // namespace

LoggedSession::~LoggedSession() {
    if (compositorPid_ > 0) {
        kill(compositorPid_, SIGKILL);
        compositor_.WaitForExit(DEFAULT_TIMEOUT);
    }
}

::testing::AssertionResult LoggedSession::StartOnSessionBus(
    const std::string& command, const std::vector<std::string>& environment) {
    // The shell between the bus and the compositor says where the bus is and
    // which process the compositor is.
    const std::string script = "echo \"$DBUS_SESSION_BUS_ADDRESS\" >" + ShellQuoted(runtimeDir_) +
                               "/bus; echo $$ >" + ShellQuoted(runtimeDir_) +
                               "/compositor.pid; exec " + command;
    std::vector<std::string> changes = {"XDG_RUNTIME_DIR=" + runtimeDir_,
                                        "HOME=" + runtimeDir_,
                                        "XDG_CONFIG_HOME=" + runtimeDir_ + "/config",
                                        "DISPLAY",
                                        "WAYLAND_DISPLAY",
                                        "DBUS_SESSION_BUS_ADDRESS"};
    changes.insert(changes.end(), environment.begin(), environment.end());
    std::string error;
    if (!compositor_.Start({"dbus-run-session", "--", "/bin/sh", "-c", script}, changes, error)) {
        return ::testing::AssertionFailure() << error;
    }
    ::testing::AssertionResult socket = WaitForSocket();
    if (!socket) {
        return socket;
    }
    std::ifstream(runtimeDir_ + "/bus") >> busAddress_;
    std::ifstream(runtimeDir_ + "/compositor.pid") >> compositorPid_;
    if (busAddress_.empty() || compositorPid_ <= 0) {
        return ::testing::AssertionFailure() << "the compositor's bus is unknown";
    }
    return ::testing::AssertionSuccess();
}

std::vector<std::string> LoggedSession::ProgramCommand(std::vector<std::string>& changes) const {
    changes.push_back("WAYLAND_DEBUG=client");
    return ProgramLine();
}

std::string LoggedSession::ProgramOutput() const {
    std::istringstream lines(program_.Output());
    std::string kept;
    for (std::string line; std::getline(lines, line);) {
        if (!IsProtocolLine(line)) {
            kept += line + "\n";
        }
    }
    return kept;
}

// The client area's size is what the program gives the window's geometry (the
// title bar above it, none in full screen), else what a viewport maps the
// buffer to. The view is there once the surface is on an output.
bool LoggedSession::FindView(View& view) {
    const std::string log = program_.Output();
    const std::string created = "create_surface(new id ";
    const size_t surface = log.find(created);
    if (surface == std::string::npos) {
        return false;
    }
    const size_t start = surface + created.size();
    const std::string id = log.substr(start, log.find(')', start) - start);
    if (log.find("] " + id + ".enter(") == std::string::npos) {
        return false;
    }
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    if (LastNumbers(log, "set_window_geometry", x, y, width, height)) {
        view.width = width;
        view.height = height + y;
        view.decorated = y < 0;
    } else if (LastNumbers(log, "set_destination", width, height, x, y)) {
        view.width = width;
        view.height = height;
        const size_t mode = log.rfind(SERVER_SIDE);
        view.decorated =
            mode != std::string::npos && log.compare(log.find('.', mode), 13, ".configure(2)") == 0;
    } else {
        return false;
    }
    view.title = LastQuoted(log, "set_title");
    view.appId = LastQuoted(log, "set_app_id");
    view.floating = true;
    // In full screen the window covers the output, without a title bar, the
    // picture centred on black in it.
    view.fullScreen = view.width == OUTPUT_WIDTH && view.height == OUTPUT_HEIGHT;
    return true;
}

void LoggedSession::KillCompositor() {
    kill(compositorPid_, SIGKILL);
}
