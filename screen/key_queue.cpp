#include "key_queue.h"

#include <algorithm>

void PushKey(KeyQueue& queue, const std::string& key, unsigned long stamp) {
    if (queue.count == KEY_QUEUE_CAPACITY) {
        queue.first = (queue.first + 1) % KEY_QUEUE_CAPACITY;
        --queue.count;
    }
    QueuedKey& last = queue.keys[(queue.first + queue.count) % KEY_QUEUE_CAPACITY];
    last.length = std::min(key.size(), KEY_STRING_LIMIT);
    key.copy(last.bytes, last.length);
    last.stamp = stamp;
    ++queue.count;
}

void PushCloseRequest(KeyQueue& queue) {
    queue.closeRequested = true;
}

std::string PopKey(KeyQueue& queue, unsigned long& stamp) {
    stamp = 0;
    if (queue.closeRequested) {
        queue.closeRequested = false;
        return CLOSE_KEY;
    }
    if (queue.count == 0) {
        return {};
    }
    const QueuedKey& oldest = queue.keys[queue.first];
    stamp = oldest.stamp;
    queue.first = (queue.first + 1) % KEY_QUEUE_CAPACITY;
    --queue.count;
    return std::string(oldest.bytes, oldest.length);
}
