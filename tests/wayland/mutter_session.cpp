/*
 * Runs mutter headless on a session bus of its own and types on it through a Python helper. Start
 * needs its order: the bus address exists once the compositor is up, and both the probe for the
 * remote desktop interface and the helper are given it. The key methods turn keysyms into "down:"
 * and "up:" events in hex, which SendKeys writes as one line to the request pipe before it waits
 * for a line on the answer pipe.
 */
#include "mutter_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

// LoggedSession's full screen size of 1280 by 960 is worked out for this output, so the two must
// change together.
constexpr int OUTPUT_WIDTH = 1280;
constexpr int OUTPUT_HEIGHT = 1024;

std::string Hex(uint32_t keysym) {
    // A 32-bit keysym takes at most 8 hex digits and the closing zero.
    char text[16];
    std::snprintf(text, sizeof(text), "%x", keysym);
    return text;
}

}  // namespace

::testing::AssertionResult MutterSession::Start(int outputScale) {
    ::testing::AssertionResult made = MakeRuntimeDirectory();
    if (!made) {
        return made;
    }
    outputScale_ = outputScale;
    ::testing::AssertionResult started = StartOnSessionBus(
        "mutter --headless --wayland --no-x11 --virtual-monitor " + std::to_string(OUTPUT_WIDTH) +
            "x" + std::to_string(OUTPUT_HEIGHT) + " --wayland-display=kestrum-wayland",
        {});
    if (!started) {
        return started;
    }
    // Its remote desktop interface is there once it answers.
    if (!WaitFor([&] {
            // The address makes gdbus ask the private bus; until the interface is exported, the
            // output lacks the method's name and the wait goes on.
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

void MutterSession::TypeText(const std::string& utf8) {
    std::vector<std::string> events;
    for (const char c : utf8) {
        // Printable ASCII characters have their own codes as keysyms: 'A' gives "down:41 up:41".
        const std::string keysym = Hex(static_cast<unsigned char>(c));
        events.push_back("down:" + keysym);
        events.push_back("up:" + keysym);
    }
    SendKeys(events);
}

void MutterSession::PressKey(uint32_t keysym, const std::vector<std::string>& modifiers) {
    std::vector<std::string> held;
    for (const std::string& name : modifiers) {
        held.push_back(Hex(name == XKB_MOD_NAME_SHIFT  ? XKB_KEY_Shift_L
                           : name == XKB_MOD_NAME_CTRL ? XKB_KEY_Control_L
                                                       : XKB_KEY_Alt_L));
    }
    // Modifiers go down before the key and up after it: Alt+F4 becomes "down:ffe9 down:ffc1
    // up:ffc1 up:ffe9".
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
    SendKeys({(down ? "down:" : "up:") + Hex(keysym)});
}

void MutterSession::SendCloseRequest() {
    PressKey(XKB_KEY_F4, {XKB_MOD_NAME_ALT});
}
