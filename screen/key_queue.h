// Keys typed faster than the program polls wait here, oldest first.
#pragma once

#include <string>

constexpr int KEY_QUEUE_CAPACITY = 15;

struct KeyQueue {
    std::string keys[KEY_QUEUE_CAPACITY];
    int first = 0;
    int count = 0;
};

// When the queue is full the oldest key is dropped to make room.
void PushKey(KeyQueue& queue, const std::string& key);
// The oldest key, or empty when none is waiting.
std::string PopKey(KeyQueue& queue);
