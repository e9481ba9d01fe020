// The one sleep of the Linux backends' loops: on the display connection,
// the close signal's pipe, while a paste is on its way its pipe, and the
// screen readers' connections (screen_readers.h).
#pragma once

struct WatchedDescriptors {
    int display = -1;
    int closeSignal = -1;
    int paste = -1;  // -1 while no paste is on its way
    int readerStatus = -1;
    int readerRoom = -1;
};

struct ReadableDescriptors {
    bool display = false;
    bool closeSignal = false;
    bool paste = false;
};

// Sleeps until one of `watched` is readable or the monotonic clock reaches
// `wake` (nanoseconds), and says which are; a signal that cuts the sleep
// short finds none.
ReadableDescriptors WaitUntilReadable(const WatchedDescriptors& watched, long long wake);
