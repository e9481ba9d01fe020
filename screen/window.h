// The seam between the runtime and the window system: one struct and the few
// verbs a backend provides. The runtime draws into `framebuffer`; the backend
// presents it and feeds `keys` and `mouse`.
#pragma once

#include <string>

#include "key_queue.h"
#include "raster.h"
#include "screen.h"

struct Window {
    std::string title;  // UTF-8
    // Drawing sets `changed` for any pixel that took a new value, even when a
    // later write of the same pass put the old one back: the backend compares
    // with what it last presented before presenting again, and clears it.
    Raster framebuffer;
    KeyQueue keys;
    MouseReport mouse = {-1, -1, -1, -1};
    int scale = 0;  // requested by the user; 0 lets the desktop decide
};

// Creates the window for a framebuffer already sized. On failure returns
// false with the reason in `error`.
bool WindowOpen(Window& window, std::string& error);
// Presents the framebuffer if it changed, then handles window messages until
// `milliseconds` have passed (0: only those already waiting).
void WindowWait(Window& window, int milliseconds);
// A tone that blocks for its whole duration, with or without a sound device.
void WindowBeep(Window& window, int hertz, int milliseconds);
std::string WindowReadClipboard(Window& window);  // UTF-8
void WindowWriteClipboard(Window& window, const std::string& utf8);
// Leaves full screen and destroys the window.
void WindowClose(Window& window);
