/*
 * Starts Xvfb with the write end of a pipe and learns its display number from the read end.
 * StartXvfb reports success only once a complete line has arrived, so the caller's display name
 * stays untouched on failure.
 */
#include "xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

constexpr int SERVER_START_MILLISECONDS = 10000;

// Reads the display number Xvfb writes once it is ready to take clients.
bool ReadDisplayNumber(int fd, std::string& number) {
    pollfd ready = {fd, POLLIN, 0};
    char c = 0;
    // The timeout applies to each byte, not to the whole line. A timeout, a read error or end of
    // file ends the loop as a failure.
    while (poll(&ready, 1, SERVER_START_MILLISECONDS) == 1 && read(fd, &c, 1) == 1) {
        if (c == '\n') {
            return !number.empty();
        }
        number += c;
    }
    return false;
}

}  // namespace

::testing::AssertionResult StartXvfb(ChildProcess& server, const std::vector<std::string>& options,
                                     std::string& displayName,
                                     const std::vector<std::string>& wrapper) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        return ::testing::AssertionFailure() << "pipe2 failed";
    }
    std::vector<std::string> command = wrapper;
    command.insert(command.end(), {"Xvfb", "-displayfd", "3"});
    command.insert(command.end(), options.begin(), options.end());
    std::string error;
    const bool started = server.Start(command, {}, error, pipeFds[1]);
    // With this copy left open, a server that exits early would never give end of file, and the
    // read would wait out its timeout.
    close(pipeFds[1]);
    std::string number;
    const bool ready = started && ReadDisplayNumber(pipeFds[0], number);
    close(pipeFds[0]);
    if (!ready) {
        return ::testing::AssertionFailure() << "Xvfb did not start: " << error << server.Output();
    }
    displayName = ":" + number;
    return ::testing::AssertionSuccess();
}
