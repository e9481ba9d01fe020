// Keys typed faster than the program polls wait here, oldest first.
#pragma once

#include <string>

#include "screen.h"

constexpr int KEY_QUEUE_CAPACITY = 15;

struct KeyQueue {
    std::string keys[KEY_QUEUE_CAPACITY];
    int first = 0;
    int count = 0;
    bool closeRequested = false;
};

// When the queue is full the oldest key is dropped to make room.
void PushKey(KeyQueue& queue, const std::string& key);
// Kept apart from the keys, so that no flood of them can drop it.
void PushCloseRequest(KeyQueue& queue);
// A close request that has arrived, else the oldest key, else empty.
std::string PopKey(KeyQueue& queue);
