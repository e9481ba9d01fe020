// What a Wayland client's own protocol log (WAYLAND_DEBUG=client, written to
// a file as it runs) says of its window. libwayland stamps each request as
// the client sends it with the wall clock in microseconds, cut to 32 bits
// and printed as milliseconds, so a moment taken here with LogClockNow() is
// on the same clock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "process.h"

uint32_t LogClockNow();

class ProtocolLog {
  public:
    explicit ProtocolLog(std::string path);
    ProtocolLog(const ProtocolLog&) = delete;
    ProtocolLog& operator=(const ProtocolLog&) = delete;
    ~ProtocolLog();

    const std::string& Path() const { return path_; }

    // Milliseconds from `since` to the next commit of a buffer to the
    // window's surface (the one given the xdg_surface role) sent at or after
    // it; nullopt if none comes by the deadline.
    std::optional<double> NextCommittedBuffer(uint32_t since, Clock::time_point deadline);

  private:
    // The next whole line written so far, or nullopt.
    std::optional<std::string> NextLine();
    // The stamp of a commit of a buffer to the window's surface, else nullopt.
    std::optional<uint32_t> Read(const std::string& line);

    std::string path_;
    int file_ = -1;
    std::string unread_;
    std::string windowSurface_;  // "wl_surface@3"
    bool bufferAttached_ = false;
};
