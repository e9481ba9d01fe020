// A headless compositor the benchmark talks to: when the program's window
// maps, and whether the screen then shows the panel. The compositor runs as
// the owner of its runtime directory and keeps its sockets in there.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "process.h"

class WaylandDesktop {
  public:
    WaylandDesktop() = default;
    WaylandDesktop(const WaylandDesktop&) = delete;
    WaylandDesktop& operator=(const WaylandDesktop&) = delete;
    ~WaylandDesktop();

    // Subscribes to the compositor's window events; false with `error` set
    // if the directory holds no compositor that answers.
    bool Connect(const std::string& runtimeDir, std::string& error);
    // A client of the compositor, with no X display to fall back on, run as
    // the compositor's account.
    LaunchOptions ClientOptions() const;
    // Forgets the windows mapped so far, so that the next one seen is the new
    // program's.
    void ForgetEvents();
    // Waits until the compositor maps a window of `pid`: it does so once the
    // first picture is committed.
    bool WaitForWindow(pid_t pid, Clock::time_point deadline);
    // A screenshot shows the panel's gray over most of a 320x240 window.
    bool ShowsPanel() const;

  private:
    bool Send(unsigned type, const std::string& payload);
    // The next message's payload, or nullopt at the deadline.
    std::optional<std::string> Receive(Clock::time_point deadline);

    std::string runtimeDir_;
    std::string waylandSocket_;  // its name in the runtime directory
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    int ipc_ = -1;
    std::string received_;
};
