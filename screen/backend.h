// The verbs of window.h as one backend provides them. The program picks one
// when it opens the window: X11 when a display connection opens, else SDL
// (Wayland and the rest), which lives in a module of its own so that
// nothing of SDL is loaded where X11 serves.
#pragma once

#include <string>

#include "window.h"

enum class OpenResult {
    Opened,
    NoDisplay,  // nothing of this backend's kind to connect to: another may serve
    Failed,     // connected, but no window could be shown there
};

struct WindowBackend {
    // On anything but Opened, `error` says why.
    OpenResult (*open)(Window& window, std::string& error);
    void (*wait)(Window& window, int milliseconds);
    void (*beep)(Window& window, int hertz, int milliseconds);
    void (*requestClipboard)(Window& window);
    void (*writeClipboard)(Window& window, const std::string& utf8);
    void (*close)(Window& window);
};

extern const WindowBackend X11_BACKEND;

// The module's one entry point.
#define SDL_BACKEND_ENTRY "KestrumSdlBackend"
extern "C" const WindowBackend* KestrumSdlBackend();
