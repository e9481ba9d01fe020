/*
 * Follows a growing log file and reports how long after a given stamp a buffer was committed to
 * the client's window. NextCommittedBuffer drives the work: NextLine hands over whole lines, Read
 * turns each into a stamp or nothing, and the loop sleeps once the file has no more to give. Read
 * keeps its state in windowSurface_ and bufferAttached_, so lines must reach it in order and once
 * each. That state and the place in the file last from one call to the next.
 */
#include "protocol_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <thread>

namespace {

constexpr auto POLL_INTERVAL = std::chrono::microseconds(200);
constexpr char REQUEST_ARROW[] = " -> ";
constexpr char ROLE_REQUEST[] = ".get_xdg_surface(";
constexpr char SURFACE[] = "wl_surface@";

}  // namespace

uint32_t LogClockNow() {
    timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<uint32_t>(now.tv_sec * 1000000LL + now.tv_nsec / 1000);
}

ProtocolLog::ProtocolLog(std::string path) : path_(std::move(path)) {}

ProtocolLog::~ProtocolLog() {
    if (file_ >= 0) {
        close(file_);
    }
}

std::optional<std::string> ProtocolLog::NextLine() {
    for (;;) {
        const size_t end = unread_.find('\n');
        if (end != std::string::npos) {
            std::string line = unread_.substr(0, end);
            unread_.erase(0, end + 1);
            return line;
        }
        // The client creates the file only once it has started.
        if (file_ < 0 && (file_ = open(path_.c_str(), O_RDONLY | O_CLOEXEC)) < 0) {
            return std::nullopt;
        }
        char buffer[65536];
        const ssize_t count = read(file_, buffer, sizeof buffer);
        // End of file is not final: the descriptor keeps its offset, so a later call picks up what
        // was appended since. Half a line waits in unread_ for its newline.
        if (count <= 0) {
            return std::nullopt;
        }
        unread_.append(buffer, static_cast<size_t>(count));
    }
}

// A request reads "[1968861.572]  -> wl_surface@3.attach(wl_buffer@28, 0, 0)".
std::optional<uint32_t> ProtocolLog::Read(const std::string& line) {
    unsigned milliseconds = 0;
    unsigned micros = 0;
    const size_t arrow = line.find(REQUEST_ARROW);
    if (std::sscanf(line.c_str(), "[%u.%u]", &milliseconds, &micros) != 2 ||
        arrow == std::string::npos) {
        return std::nullopt;
    }
    const std::string request = line.substr(arrow + sizeof REQUEST_ARROW - 1);
    // The surface is the last argument, hence rfind: "...get_xdg_surface(new id xdg_surface@7,
    // wl_surface@3)" leaves "wl_surface@3".
    if (request.find(ROLE_REQUEST) != std::string::npos) {
        const size_t surface = request.rfind(SURFACE);
        if (surface != std::string::npos) {
            windowSurface_ = request.substr(surface, request.find(')', surface) - surface);
            bufferAttached_ = false;
        }
        return std::nullopt;
    }
    // The dot keeps wl_surface@3 from matching wl_surface@30.
    if (windowSurface_.empty() ||
        request.compare(0, windowSurface_.size() + 1, windowSurface_ + ".") != 0) {
        return std::nullopt;
    }
    const std::string call = request.substr(windowSurface_.size() + 1);
    // Attaching nil takes the content away, so the commit after it does not count, nor does one
    // with no attach since the last.
    if (call.rfind("attach(", 0) == 0) {
        bufferAttached_ = call.rfind("attach(nil", 0) != 0;
    } else if (call == "commit()" && bufferAttached_) {
        bufferAttached_ = false;
        return static_cast<uint32_t>(milliseconds * 1000u + micros);
    }
    return std::nullopt;
}

std::optional<double> ProtocolLog::NextCommittedBuffer(uint32_t since, Clock::time_point deadline) {
    for (;;) {
        while (const std::optional<std::string> line = NextLine()) {
            const std::optional<uint32_t> committed = Read(*line);
            // The stamps wrap every 71 minutes: compared as a difference.
            if (committed && static_cast<int32_t>(*committed - since) >= 0) {
                // Unsigned subtraction carries across the wrap: since 4294967000 and a stamp of
                // 704 give 1000, so 1.0 ms.
                return static_cast<double>(*committed - since) / 1000.0;
            }
        }
        // Checked only once the log is drained, so a commit already written is still found after
        // the deadline.
        if (Clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(POLL_INTERVAL);
    }
}
