// Keys typed faster than the program polls wait here, oldest first.
#pragma once

#include <cstddef>
#include <string>

#include "screen.h"

constexpr int KEY_QUEUE_CAPACITY = 15;
// A key string is one byte, or 255 and an extended key code.
constexpr size_t KEY_STRING_LIMIT = 2;

// Each key keeps the time the window system stamped its press with (0 where
// it gave none): what the key asks for, such as taking the clipboard, is
// asked for as of that moment, not of whatever was read after it.
struct QueuedKey {
    char bytes[KEY_STRING_LIMIT] = {};
    size_t length = 0;
    unsigned long stamp = 0;
};

// Plain data, as a backend in a module of its own fills it.
struct KeyQueue {
    QueuedKey keys[KEY_QUEUE_CAPACITY];
    int first = 0;
    int count = 0;
    bool closeRequested = false;
};

// When the queue is full the oldest key is dropped to make room.
void PushKey(KeyQueue& queue, const std::string& key, unsigned long stamp = 0);
// Kept apart from the keys, so that no flood of them can drop it.
void PushCloseRequest(KeyQueue& queue);
// A close request that has arrived, else the oldest key, else empty; with
// the key's stamp in `stamp` (0 for the close request and for none).
std::string PopKey(KeyQueue& queue, unsigned long& stamp);
