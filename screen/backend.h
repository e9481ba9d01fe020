// The seam between the runtime and a window system: the few verbs a backend
// provides, as a table the runtime keeps once the window is open. Each real
// backend lives in a module of its own, which the program loads when it opens
// the window, so that nothing of the other window system is loaded: Wayland
// when the session is a Wayland one, else X11, or the one KESTRUM_BACKEND
// names. Tests hand the runtime one of their own instead.
#pragma once

#include <string>

#include "window.h"

// Why a backend could not open its window, in the backend's own words.
struct OpenError {
    char text[512] = {};
};
void SetOpenError(OpenError& error, const std::string& reason);
// Shows what was said on standard error where that reaches nobody, as for
// a program started from the Windows Start menu, under `title` unless it
// is empty; elsewhere a terminal or the session's log has it.
void ShowErrorWhereNobodyReads(const std::string& lines, const std::string& title);

enum class OpenResult {
    Opened,
    NoDisplay,  // nothing of this backend's kind to connect to: another may serve
    Failed,     // connected, but no window could be shown there; on Wayland, X11 may serve still
};

struct WindowBackend {
    // Creates the window for a framebuffer already sized. On anything but
    // Opened, `error` says why.
    OpenResult (*open)(ScreenWindow& window, OpenError& error);
    // Presents the framebuffer if it changed, then handles window messages
    // until `milliseconds` have passed (0: only those already waiting).
    void (*wait)(ScreenWindow& window, int milliseconds);
    // A tone that blocks for its whole duration, with or without a sound device.
    void (*beep)(ScreenWindow& window, int hertz, int milliseconds);
    // Asks for the clipboard's text; it arrives in `paste` during a later
    // wait, or never. A request never blocks and never changes the clipboard.
    // `stamp` is that of the key that asked (0 where it had none).
    void (*requestClipboard)(ScreenWindow& window, unsigned long stamp);
    void (*writeClipboard)(ScreenWindow& window, const std::string& utf8, unsigned long stamp);
    // Leaves full screen and destroys the window.
    void (*close)(ScreenWindow& window);
};

// Loads and opens the backend the environment asks for; nullptr, with the
// reason in `error`, where none could show the window.
const WindowBackend* OpenChosenBackend(ScreenWindow& window, std::string& error);
// Makes OpenScreen open `backend` instead of choosing one; nullptr chooses
// again.
void UseWindowBackend(const WindowBackend* backend);

// The modules' entry points.
#define X11_BACKEND_ENTRY "KestrumX11Backend"
#define WAYLAND_BACKEND_ENTRY "KestrumWaylandBackend"
extern "C" const WindowBackend* KestrumX11Backend();
extern "C" const WindowBackend* KestrumWaylandBackend();
