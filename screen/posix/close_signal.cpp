#include "close_signal.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace {

// The self-pipe: a signal between a check and the sleep that follows it
// still wakes the sleep.
int signalPipe[2] = {-1, -1};
volatile sig_atomic_t signalCame = 0;
volatile sig_atomic_t signalUntaken = 0;  // so that taking none costs no read
volatile sig_atomic_t endAtOnce = 0;

// _exit and write are safe in a handler.
void NoteCloseSignal(int /*signal*/) {
    signalCame = 1;
    signalUntaken = 1;
    if (endAtOnce != 0) {
        _exit(0);
    }
    const char byte = 1;
    const ssize_t written = write(signalPipe[1], &byte, 1);  // a full pipe already says it
    (void)written;
}

}  // namespace

void InstallCloseSignals() {
    if (signalPipe[0] >= 0 || pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    struct sigaction action = {};
    action.sa_handler = NoteCloseSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

void RemoveCloseSignals() {
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    if (signalPipe[0] >= 0) {
        close(signalPipe[0]);
        close(signalPipe[1]);
        signalPipe[0] = signalPipe[1] = -1;
    }
    signalCame = 0;
    signalUntaken = 0;
}

int CloseSignalFd() {
    return signalPipe[0];
}

// Cleared before the pipe is emptied: a signal in between leaves the flag
// set, and is taken next time.
bool TakeCloseSignal() {
    if (signalUntaken == 0) {
        return false;
    }
    signalUntaken = 0;
    char bytes[64];
    while (read(signalPipe[0], bytes, sizeof(bytes)) > 0) {
    }
    return true;
}

bool CloseSignalCame() {
    return signalCame != 0;
}

void EndAtOnceOnSignal(bool atOnce) {
    endAtOnce = atOnce ? 1 : 0;
}
