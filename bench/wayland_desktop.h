// A headless compositor the benchmark runs clients under: sway, which
// answers commands on its IPC socket and lets grim take screenshots, or
// weston, which does neither. The compositor runs as the owner of its
// runtime directory and keeps its sockets in there.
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

    // False with `error` set if the directory holds no compositor's socket,
    // or sway's IPC socket does not answer.
    bool Connect(const std::string& runtimeDir, std::string& error);
    // "sway" or "weston".
    const char* Name() const;
    // The path of its Wayland socket.
    std::string SocketPath() const;
    // A client of the compositor, with no X display to fall back on, run as
    // the compositor's account.
    LaunchOptions ClientOptions() const;
    // Whether screenshots can be taken (sway).
    bool CanShowScreen() const;
    // A screenshot shows the panel's gray over most of a 320x240 window.
    bool ShowsPanel() const;
    // Gives the keyboard to the window of `pid`; false where the compositor
    // takes no such command or refused it.
    bool Focus(pid_t pid);

  private:
    bool Send(unsigned type, const std::string& payload);
    // The next message's payload, or nullopt at the deadline.
    std::optional<std::string> Receive(Clock::time_point deadline);

    std::string runtimeDir_;
    std::string waylandSocket_;  // its name in the runtime directory
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    int ipc_ = -1;  // sway's only
    std::string received_;
};
