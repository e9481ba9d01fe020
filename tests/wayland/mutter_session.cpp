#include "mutter_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "panel_view.h"
#include "screen/title_bar.h"

namespace {

constexpr int OUTPUT_WIDTH = 1280;  // output pixels
constexpr int OUTPUT_HEIGHT = 1024;
// Room beside mutter's window on the X screen, as weston has.
constexpr int X_MARGIN = 64;
// Nested, mutter draws the pointer itself where it last was on its window:
// it rests at the middle of the output's bottom row, off any window a test
// makes and off the corners of a full-screen picture's bars.
constexpr int REST_X = OUTPUT_WIDTH / 2;
constexpr int REST_Y = OUTPUT_HEIGHT - 1;

std::string Hex(uint32_t keysym) {
    // A 32-bit keysym takes at most 8 hex digits and the closing zero.
    char text[16];
    std::snprintf(text, sizeof(text), "%x", keysym);
    return text;
}

// The client area's bottom left corner in `output`, in output pixels: the
// picture's bottom row is its bevel's, one light picture pixel and then
// dark ones to its right end, `width` output pixels in all. Found there
// rather than by the title bar, where the pointer mutter draws itself rests
// after a drag or a click on the bar. False where no such row shows.
bool FindPictureBottom(const Picture& output, int width, int scale, int& left, int& bottom) {
    for (int y = output.height - 1; y >= 0; --y) {
        for (int x = 0; x + width <= output.width; ++x) {
            if (output.At(x, y) != BEVEL_LIGHT || (x > 0 && output.At(x - 1, y) == BEVEL_LIGHT)) {
                continue;
            }
            int end = x;
            while (end < x + width &&
                   output.At(end, y) == (end < x + scale ? BEVEL_LIGHT : BEVEL_DARK)) {
                ++end;
            }
            if (end == x + width && (end == output.width || output.At(end, y) != BEVEL_DARK)) {
                left = x;
                bottom = y;
                return true;
            }
        }
    }
    return false;
}

}  // namespace

::testing::AssertionResult MutterSession::Start(int outputScale) {
    ::testing::AssertionResult made = MakeRuntimeDirectory();
    if (!made) {
        return made;
    }
    outputScale_ = outputScale;
    return nested_ ? StartNested() : StartHeadless();
}

// The output is a virtual monitor of the X window's size; its scale is
// mutter's debugging setting.
::testing::AssertionResult MutterSession::StartNested() {
    ::testing::AssertionResult server =
        StartSeatServer(xServer_, input_, OUTPUT_WIDTH, OUTPUT_HEIGHT, X_MARGIN, displayName_);
    if (!server) {
        return server;
    }
    ::testing::AssertionResult started =
        StartOnSessionBus("mutter --nested --wayland --no-x11 --wayland-display=kestrum-wayland",
                          {"DISPLAY=" + displayName_,
                           "MUTTER_DEBUG_DUMMY_MODE_SPECS=" + std::to_string(OUTPUT_WIDTH) + "x" +
                               std::to_string(OUTPUT_HEIGHT),
                           "MUTTER_DEBUG_DUMMY_MONITOR_SCALES=" + std::to_string(outputScale_)});
    if (!started) {
        return started;
    }
    if (!WaitFor([&] { return input_.FocusTopWindow(); })) {
        return ::testing::AssertionFailure() << "mutter shows no window on its X server";
    }
    // mutter draws the pointer at its window's corner until it first moves
    // there.
    input_.MovePointer(REST_X, REST_Y);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult MutterSession::StartHeadless() {
    ::testing::AssertionResult started = StartOnSessionBus(
        "mutter --headless --wayland --no-x11 --virtual-monitor " + std::to_string(OUTPUT_WIDTH) +
            "x" + std::to_string(OUTPUT_HEIGHT) + " --wayland-display=kestrum-wayland",
        {});
    if (!started) {
        return started;
    }
    // Its remote desktop interface is there once it answers.
    if (!WaitFor([&] {
            return RunTool({"gdbus", "introspect", "--session", "--dest",
                            "org.gnome.Mutter.RemoteDesktop", "--object-path",
                            "/org/gnome/Mutter/RemoteDesktop"},
                           {"DBUS_SESSION_BUS_ADDRESS=" + busAddress_})
                       .find("CreateSession") != std::string::npos;
        })) {
        return ::testing::AssertionFailure() << "mutter offers no remote desktop";
    }
    return StartKeyboard();
}

void MutterSession::SendKeys(const std::vector<std::string>& events) {
    std::string line;
    for (const std::string& event : events) {
        line += event + " ";
    }
    line += "\n";
    if (requests_ >= 0 &&
        write(requests_, line.data(), line.size()) == static_cast<ssize_t>(line.size())) {
        // Waiting for the answer keeps requests and answers in step, one line each.
        ReadAnswer();
    }
}

// One line from the keyboard's helper; empty where it said nothing in time.
std::string MutterSession::ReadAnswer() {
    std::string answer;
    char byte = 0;
    // Reading byte by byte leaves whatever follows the newline in the pipe for the next call. The
    // timeout starts anew at each byte.
    pollfd readable = {answers_, POLLIN, 0};
    while (poll(&readable, 1, static_cast<int>(DEFAULT_TIMEOUT.count())) > 0 &&
           read(answers_, &byte, 1) == 1 && byte != '\n') {
        answer += byte;
    }
    return answer;
}

// The helper holds the remote desktop session, and with it the seat's
// keyboard, for as long as the session lasts.
::testing::AssertionResult MutterSession::StartKeyboard() {
    const std::string requests = runtimeDir_ + "/key-requests";
    const std::string answers = runtimeDir_ + "/key-answers";
    std::string error;
    if (mkfifo(requests.c_str(), 0600) != 0 || mkfifo(answers.c_str(), 0600) != 0 ||
        !keyboard_.Start({"/usr/bin/python3", MUTTER_KEYS_SCRIPT, requests, answers},
                         {"DBUS_SESSION_BUS_ADDRESS=" + busAddress_}, error)) {
        return ::testing::AssertionFailure() << "no keyboard helper: " << error;
    }
    // A non-blocking open returns even before the helper has opened its end, so a helper that died
    // ends in ReadAnswer's timeout, not a hang.
    answers_ = open(answers.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (answers_ < 0 || ReadAnswer() != "ready") {
        return ::testing::AssertionFailure()
               << "mutter gave no virtual keyboard: " << keyboard_.Output();
    }
    // This open blocks until the helper has the pipe open for reading, hence its place after
    // "ready".
    requests_ = open(requests.c_str(), O_WRONLY | O_CLOEXEC);
    return ::testing::AssertionSuccess();
}

MutterSession::~MutterSession() {
    for (const int fd : {requests_, answers_}) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

// Nested, mutter may place the window half a layout unit off at scale 2:
// where it lies is kept in output pixels.
bool MutterSession::FindClientArea(View& view, int& left, int& top) {
    if (!LoggedSession::FindView(view)) {
        return false;
    }
    if (!nested_) {
        return true;
    }
    // In full screen the view is the whole output, black around the picture.
    if (view.fullScreen) {
        view.x = left = 0;
        view.y = top = 0;
        view.width = OUTPUT_WIDTH / outputScale_;
        view.height = OUTPUT_HEIGHT / outputScale_;
        return true;
    }
    int bottom = 0;
    if (!FindPictureBottom(CaptureOutput(), view.width * outputScale_, outputScale_, left,
                           bottom)) {
        return false;
    }
    top = bottom + 1 - view.height * outputScale_;
    view.x = left / outputScale_;
    view.y = top / outputScale_;
    return true;
}

bool MutterSession::FindView(View& view) {
    int left = 0;
    int top = 0;
    return FindClientArea(view, left, top);
}

Picture MutterSession::CaptureOutput() {
    return nested_ ? input_.ReadScreen(OUTPUT_WIDTH, OUTPUT_HEIGHT) : Picture();
}

Picture MutterSession::Capture() {
    return CaptureAbove(0);
}

Picture MutterSession::CaptureAbove(int rows) {
    View view;
    int left = 0;
    int top = 0;
    if (!nested_ || !FindClientArea(view, left, top)) {
        return Picture();
    }
    const int scale = outputScale_;
    if (rows > 0) {
        return Crop(CaptureOutput(), left, top - rows * scale, view.width * scale, rows * scale);
    }
    return Crop(CaptureOutput(), left, top, view.width * scale, view.height * scale);
}

void MutterSession::PointAt(int x, int y) {
    View view;
    int left = 0;
    int top = 0;
    if (nested_ && FindClientArea(view, left, top)) {
        input_.MovePointer(left + x * outputScale_, top + y * outputScale_);
    }
}

void MutterSession::Click(int x, int y) {
    View view;
    int left = 0;
    int top = 0;
    if (nested_ && FindClientArea(view, left, top)) {
        input_.Click(left + x * outputScale_, top + y * outputScale_, REST_X, REST_Y);
    }
}

void MutterSession::HoldButton(unsigned button, bool down) {
    if (nested_) {
        input_.HoldButton(button, down);
    }
}

void MutterSession::TypeText(const std::string& utf8) {
    if (nested_) {
        input_.TypeText(utf8);
        return;
    }
    std::vector<std::string> events;
    for (const char c : utf8) {
        const std::string keysym = Hex(static_cast<unsigned char>(c));
        events.push_back("down:" + keysym);
        events.push_back("up:" + keysym);
    }
    SendKeys(events);
}

void MutterSession::PressKey(uint32_t keysym, const std::vector<std::string>& modifiers) {
    if (nested_) {
        input_.PressKey(keysym, modifiers);
        return;
    }
    std::vector<std::string> held;
    for (const std::string& name : modifiers) {
        held.push_back(Hex(name == XKB_MOD_NAME_SHIFT  ? XKB_KEY_Shift_L
                           : name == XKB_MOD_NAME_CTRL ? XKB_KEY_Control_L
                                                       : XKB_KEY_Alt_L));
    }
    std::vector<std::string> events;
    for (const std::string& modifier : held) {
        events.push_back("down:" + modifier);
    }
    events.push_back("down:" + Hex(keysym));
    events.push_back("up:" + Hex(keysym));
    for (const std::string& modifier : held) {
        events.push_back("up:" + modifier);
    }
    SendKeys(events);
}

void MutterSession::HoldKey(uint32_t keysym, bool down) {
    if (nested_) {
        input_.HoldKey(keysym, down);
        return;
    }
    SendKeys({(down ? "down:" : "up:") + Hex(keysym)});
}

// The close button is the bar's square at its right end.
void MutterSession::SendCloseRequest() {
    if (!nested_) {
        PressKey(XKB_KEY_F4, {XKB_MOD_NAME_ALT});
        return;
    }
    View view;
    if (FindView(view)) {
        Click(view.width - TITLE_BAR_CLOSE_WIDTH / 2, -TITLE_BAR_HEIGHT / 2);
    }
}
