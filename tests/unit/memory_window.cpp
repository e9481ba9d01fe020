/*
 * Stands in for a real window by keeping everything in one shared log. WindowOpen must run before
 * keys, mouse or pixels are used, since those go through the window pointer it stores.
 */
#include "memory_window.h"

namespace {

MemoryWindowLog log;

}  // namespace

MemoryWindowLog& MemoryWindow() {
    return log;
}

void ResetMemoryWindow() {
    // Replacing the whole log would lose the open window, so its pointer is carried over.
    Window* window = log.window;
    log = MemoryWindowLog{};
    log.window = window;
}

void TypeKey(const std::string& key) {
    if (key == CLOSE_KEY) {
        QueueCloseRequest(*log.window);
    } else {
        PushKey(log.window->keys, key);
    }
}

void SetMouse(int x, int y, int buttons) {
    log.window->mouse = {x, y, 0, buttons};
}

uint32_t ScreenPixel(int x, int y) {
    return PixelAt(log.window->framebuffer, x, y);
}

bool WindowOpen(Window& window, std::string& /*error*/) {
    log.window = &window;
    ++log.opened;
    window.keys = KeyQueue{};
    window.mouse = {-1, -1, -1, 0};
    return true;
}

void WindowWait(Window& window, int milliseconds) {
    // No real time passes: the wait is only added to the log.
    window.framebuffer.changed = false;
    log.sleptMilliseconds += milliseconds;
}

void WindowBeep(Window& /*window*/, int /*hertz*/, int milliseconds) {
    ++log.beeps;
    log.sleptMilliseconds += milliseconds;
}

void WindowRequestClipboard(Window& window) {
    // The paste is complete before this returns, with whatever was last written to the clipboard.
    window.paste.arrived = true;
    window.paste.utf8 = log.clipboard;
}

void WindowWriteClipboard(Window& /*window*/, const std::string& utf8) {
    log.clipboard = utf8;
}

void WindowClose(Window& /*window*/) {}
