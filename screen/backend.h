// The verbs of window.h as one backend provides them. Each backend lives in
// a module of its own, which the program loads when it opens the window, so
// that nothing of the other window system is loaded: Wayland when the
// session is a Wayland one, else X11, or the one KESTRUM_BACKEND names.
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

// The modules' entry points.
#define X11_BACKEND_ENTRY "KestrumX11Backend"
#define WAYLAND_BACKEND_ENTRY "KestrumWaylandBackend"
extern "C" const WindowBackend* KestrumX11Backend();
extern "C" const WindowBackend* KestrumWaylandBackend();
