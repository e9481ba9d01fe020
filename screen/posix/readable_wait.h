// The one sleep of the Linux backends' loops: on the display connection,
// the close signal's pipe and, while a paste is on its way, its pipe.
#pragma once

struct WatchedDescriptors {
    int display = -1;
    int closeSignal = -1;
    int paste = -1;  // -1 while no paste is on its way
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
