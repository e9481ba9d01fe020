#include "key_queue.h"

void PushKey(KeyQueue& queue, const std::string& key) {
    if (queue.count == KEY_QUEUE_CAPACITY) {
        queue.first = (queue.first + 1) % KEY_QUEUE_CAPACITY;
        --queue.count;
    }
    queue.keys[(queue.first + queue.count) % KEY_QUEUE_CAPACITY] = key;
    ++queue.count;
}

void PushCloseRequest(KeyQueue& queue) {
    queue.closeRequested = true;
}

std::string PopKey(KeyQueue& queue) {
    if (queue.closeRequested) {
        queue.closeRequested = false;
        return CLOSE_KEY;
    }
    if (queue.count == 0) {
        return {};
    }
    std::string key = queue.keys[queue.first];
    queue.first = (queue.first + 1) % KEY_QUEUE_CAPACITY;
    --queue.count;
    return key;
}
