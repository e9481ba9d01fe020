/*
 * Holds waiting keys and their stamps in a ring described by `first` and `count`, with a close
 * request as a separate flag that PopKey answers before any key.
 */
#include "key_queue.h"

void PushKey(KeyQueue& queue, const std::string& key, unsigned long stamp) {
    if (queue.count == KEY_QUEUE_CAPACITY) {
        queue.first = (queue.first + 1) % KEY_QUEUE_CAPACITY;
        --queue.count;
    }
    // Wraps round the end: `first` 13 with 4 keys waiting gives (13 + 4) % 15 = 2.
    const int last = (queue.first + queue.count) % KEY_QUEUE_CAPACITY;
    queue.keys[last] = key;
    queue.stamps[last] = stamp;
    ++queue.count;
}

void PushCloseRequest(KeyQueue& queue) {
    queue.closeRequested = true;
}

std::string PopKey(KeyQueue& queue) {
    // A close request or an empty queue thus leaves 0, not the stamp of an earlier key.
    queue.poppedStamp = 0;
    if (queue.closeRequested) {
        queue.closeRequested = false;
        return CLOSE_KEY;
    }
    if (queue.count == 0) {
        return {};
    }
    queue.poppedStamp = queue.stamps[queue.first];
    std::string key = queue.keys[queue.first];
    queue.first = (queue.first + 1) % KEY_QUEUE_CAPACITY;
    --queue.count;
    return key;
}
