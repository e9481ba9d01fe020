#include "weston_session.h"

#include <unistd.h>

#include <cstdio>
#include <sstream>

#include "png_picture.h"

namespace {

constexpr int OUTPUT_WIDTH = 1280;  // output pixels
constexpr int OUTPUT_HEIGHT = 1024;
// The middle of the program's close button, from the title bar's bottom
// right corner: the bar's square at its right end.
constexpr int CLOSE_BUTTON_FROM_RIGHT = 10;
constexpr int CLOSE_BUTTON_ABOVE = 10;
// Room beside weston's window on the X screen, for the pointer to enter
// the window from: weston follows the pointer only once it has.
constexpr int X_MARGIN = 64;
constexpr int REST_X = OUTPUT_WIDTH + X_MARGIN / 2;
constexpr int REST_Y = OUTPUT_HEIGHT + X_MARGIN / 2;
// A point of the picture where a click selects nothing: the help text.
constexpr int REFOCUS_X = 300;
constexpr int REFOCUS_Y = 200;

// "(x, y) -> (x2, y2)" after `label` in `line`.
bool ReadPosition(const std::string& line, int& x, int& y, int& x2, int& y2) {
    const size_t at = line.find("position: (");
    return at != std::string::npos &&
           std::sscanf(line.c_str() + at, "position: (%d, %d) -> (%d, %d)", &x, &y, &x2, &y2) == 4;
}

}  // namespace

::testing::AssertionResult WestonSession::StartXServer() {
    ::testing::AssertionResult started =
        StartSeatServer(xServer_, input_, OUTPUT_WIDTH, OUTPUT_HEIGHT, X_MARGIN, displayName_);
    if (started) {
        input_.MovePointer(REST_X, REST_Y);
    }
    return started;
}

::testing::AssertionResult WestonSession::Start(int outputScale) {
    ::testing::AssertionResult made = MakeRuntimeDirectory();
    if (!made) {
        return made;
    }
    outputScale_ = outputScale;
    if (seated_) {
        ::testing::AssertionResult server = StartXServer();
        if (!server) {
            return server;
        }
    }
    // The debugging interface gives the scene graph and the screenshots.
    std::vector<std::string> command = {
        "weston",
        seated_ ? "--backend=x11-backend.so" : "--backend=headless-backend.so",
        "--use-pixman",
        "--debug",
        "--socket=kestrum-wayland",
        "--width=" + std::to_string(OUTPUT_WIDTH / outputScale),
        "--height=" + std::to_string(OUTPUT_HEIGHT / outputScale),
        "--scale=" + std::to_string(outputScale),
        "--idle-time=0"};
    if (!shell_.empty()) {
        command.push_back("--shell=" + shell_);
    }
    std::string error;
    if (!compositor_.Start(
            command,
            {"XDG_RUNTIME_DIR=" + runtimeDir_, "HOME=" + runtimeDir_,
             seated_ ? "DISPLAY=" + displayName_ : "DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET"},
            error)) {
        return ::testing::AssertionFailure() << error;
    }
    ::testing::AssertionResult listening = WaitForSocket();
    if (!listening || !seated_) {
        return listening;
    }
    // The X server's keyboard focus otherwise follows the pointer until the
    // first key sets it, and a click that ends with the pointer beside the
    // compositor's window takes the focus with it: under load the keyboard
    // focus the compositor gives the program does not come back from that
    // until the next click.
    if (!WaitFor([&] { return input_.FocusTopWindow(); })) {
        return ::testing::AssertionFailure() << "weston shows no window on its X server";
    }
    return ::testing::AssertionSuccess();
}

// The scene graph names each window's role, client, title and app id, and
// where it lies; the program's title bar is a sub-surface.
bool WestonSession::FindView(View& view) {
    std::istringstream lines(RunTool({"weston-debug", "scene-graph"}, ClientEnvironment()));
    const std::string client = "PID " + std::to_string(ProgramPid()) + ",";
    bool found = false;
    bool inToplevel = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("View ") != std::string::npos && line.find("role ") != std::string::npos) {
            inToplevel = false;
            if (line.find(client) == std::string::npos) {
                continue;
            }
            const size_t title = line.find("top-level window '");
            const size_t appId = line.find("' of ");
            if (line.find("role xdg_toplevel") != std::string::npos && title != std::string::npos &&
                appId != std::string::npos) {
                view.title = line.substr(title + 18, appId - title - 18);
                view.appId = line.substr(appId + 5, line.find(", 0x") - appId - 5);
                inToplevel = found = true;
            } else if (found && line.find("role wl_subsurface") != std::string::npos) {
                view.decorated = true;
            }
            continue;
        }
        int x2 = 0;
        int y2 = 0;
        if (inToplevel && ReadPosition(line, view.x, view.y, x2, y2)) {
            view.width = x2 - view.x;
            view.height = y2 - view.y;
        }
    }
    view.floating = true;
    // In full screen weston centres the window on the output, black around
    // it, and the view is the whole output.
    const int outputWidth = OUTPUT_WIDTH / outputScale_;
    const int outputHeight = OUTPUT_HEIGHT / outputScale_;
    view.fullScreen = 2 * view.x + view.width == outputWidth &&
                      2 * view.y + view.height == outputHeight && (view.x == 0 || view.y == 0);
    if (view.fullScreen) {
        view.x = 0;
        view.y = 0;
        view.width = outputWidth;
        view.height = outputHeight;
    }
    return found && view.width > 0;
}

Picture WestonSession::Capture() {
    return CaptureAbove(0);
}

Picture WestonSession::CaptureAbove(int rows) {
    View view;
    if (!FindView(view)) {
        return Picture();
    }
    // The screenshot lands in the tool's working directory.
    RunTool({"/bin/sh", "-c", "cd " + ShellQuoted(runtimeDir_) + " && exec weston-screenshooter"},
            ClientEnvironment());
    const std::string name = FindEntry(runtimeDir_, "wayland-screenshot", "\n");
    if (name.empty()) {
        return Picture();
    }
    const std::string path = runtimeDir_ + "/" + name;
    const Picture screen = ReadPng(path);
    unlink(path.c_str());
    const int scale = outputScale_;
    if (rows > 0) {
        return Crop(screen, view.x * scale, (view.y - rows) * scale, view.width * scale,
                    rows * scale);
    }
    return Crop(screen, view.x * scale, view.y * scale, view.width * scale, view.height * scale);
}

void WestonSession::PointAt(int x, int y) {
    View view;
    if (FindView(view)) {
        input_.MovePointer(view.x + x, view.y + y);
    }
}

void WestonSession::Click(int x, int y) {
    View view;
    if (FindView(view)) {
        input_.Click(view.x + x, view.y + y, REST_X, REST_Y);
    }
}

void WestonSession::SendCloseRequest() {
    View view;
    if (FindView(view)) {
        input_.Click(view.x + view.width - CLOSE_BUTTON_FROM_RIGHT, view.y - CLOSE_BUTTON_ABOVE,
                     REST_X, REST_Y);
    }
}

void WestonSession::Refocus() {
    Click(REFOCUS_X, REFOCUS_Y);
}
