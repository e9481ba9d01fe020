// Keys typed faster than the program polls wait here, oldest first.
#pragma once

#include <string>

#include "screen.h"

constexpr int KEY_QUEUE_CAPACITY = 15;

// Each key keeps the time the window system stamped its press with (0 where
// it gave none): what the key asks for, such as taking the clipboard, is
// asked for as of that moment, not of whatever was read after it.
struct KeyQueue {
    std::string keys[KEY_QUEUE_CAPACITY];
    unsigned long stamps[KEY_QUEUE_CAPACITY] = {};
    int first = 0;
    int count = 0;
    bool closeRequested = false;
    unsigned long poppedStamp = 0;  // of the key PopKey handed out last
};

// When the queue is full the oldest key is dropped to make room.
void PushKey(KeyQueue& queue, const std::string& key, unsigned long stamp = 0);
// Kept apart from the keys, so that no flood of them can drop it.
void PushCloseRequest(KeyQueue& queue);
// A close request that has arrived, else the oldest key, else empty.
std::string PopKey(KeyQueue& queue);
