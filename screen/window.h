// The seam between the runtime and the window system: one struct and the few
// verbs a backend provides. The runtime draws into `framebuffer`; the backend
// presents it and feeds `keys`, `mouse` and `paste` through the helpers below.
#pragma once

#include <string>

#include "key_queue.h"
#include "raster.h"
#include "screen.h"

// A press that came and went between two polls would otherwise never be
// seen: it is kept, where it happened, until a poll has reported it.
struct PendingPress {
    bool waiting = false;
    MouseReport report = {-1, -1, -1, 0};
};

// A requested clipboard text, handed out once on the pass it arrives.
struct PendingPaste {
    bool arrived = false;
    std::string utf8;
};

struct Window {
    std::string title;  // UTF-8
    int scale = 0;      // requested by the user; 0 lets the desktop decide
    // Drawing sets `changed` for any pixel that took a new value, even when a
    // later write of the same pass put the old one back: the backend compares
    // with what it last presented before presenting again, and clears it.
    Raster framebuffer;
    KeyQueue keys;
    MouseReport mouse = {-1, -1, -1, 0};  // as it is now, in picture pixels
    PendingPress press;
    PendingPaste paste;
};

// Creates the window for a framebuffer already sized. On failure returns
// false with the reason in `error`.
bool WindowOpen(Window& window, std::string& error);
// Presents the framebuffer if it changed, then handles window messages until
// `milliseconds` have passed (0: only those already waiting).
void WindowWait(Window& window, int milliseconds);
// A tone that blocks for its whole duration, with or without a sound device.
void WindowBeep(Window& window, int hertz, int milliseconds);
// Asks for the clipboard's text; it arrives in `paste` during a later wait,
// or never. A request never blocks and never changes the clipboard.
void WindowRequestClipboard(Window& window);
void WindowWriteClipboard(Window& window, const std::string& utf8);
// Leaves full screen and destroys the window.
void WindowClose(Window& window);

// What every backend feeds the runtime through.
//
// Text the user typed, UTF-8: each character code page 437 has becomes one
// key; characters it lacks, and those that would read as control bytes,
// are dropped.
void QueueTypedText(Window& window, const std::string& utf8);
// The window's close request, never dropped however many keys follow it.
void QueueCloseRequest(Window& window);
// The mouse as it is now; `pressed` is a button bit that went down with this
// report, kept until a poll has seen it.
void ReportMouse(Window& window, const MouseReport& report, int pressed = 0);
