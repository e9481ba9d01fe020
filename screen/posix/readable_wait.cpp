#include "readable_wait.h"

#include <poll.h>

#include "poll_timeout.h"
#include "screen/window.h"

ReadableDescriptors WaitUntilReadable(const WatchedDescriptors& watched, long long wake) {
    // ppoll passes over a negative descriptor.
    pollfd slots[] = {{watched.display, POLLIN, 0},
                      {watched.closeSignal, POLLIN, 0},
                      {watched.paste, POLLIN, 0},
                      {watched.readerStatus, POLLIN, 0},
                      {watched.readerRoom, POLLIN, 0}};
    const timespec timeout = PollTimeout(wake - MonotonicNow());
    ReadableDescriptors readable;
    if (ppoll(slots, sizeof(slots) / sizeof(slots[0]), &timeout, nullptr) > 0) {
        readable.display = slots[0].revents != 0;
        readable.closeSignal = slots[1].revents != 0;
        readable.paste = slots[2].revents != 0;
    }
    return readable;
}
