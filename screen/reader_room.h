// The seam between a backend and the screen readers' room, a module loaded
// only while the desktop says a screen reader is on. Across it go plain
// data and what the backend lends: the window, which the room reads and
// feeds through window.h alone, and the frame as the backend knows it.
#pragma once

#include "placement.h"
#include "window.h"

// The window as the backend shows it.
struct ReaderFrame {
    Placement placement;  // of the picture on the window's surface
    int surfaceWidth = 0;
    int surfaceHeight = 0;
    int screenX = 0;  // the surface's place on the screen, where known
    int screenY = 0;
    bool active = false;  // the window has the keyboard
};

struct ReaderRoom {
    // Connects to the accessibility bus at `address` and registers the
    // window there; false where it cannot.
    bool (*open)(const char* address);
    // The connection's descriptor, which the loop's sleep wakes for.
    int (*descriptor)();
    // Answers what came, and tells the readers what changed since.
    void (*serve)(ScreenWindow& window, const ReaderFrame& frame);
    void (*close)();
};

#define READER_ROOM_ENTRY "KestrumReaderRoom"
extern "C" const ReaderRoom* KestrumReaderRoom();
