#include "memory_window.h"

namespace {

MemoryWindowLog log;

}  // namespace

MemoryWindowLog& MemoryWindow() {
    return log;
}

void ResetMemoryWindow() {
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

void TapLeftButton(int x, int y) {
    ReportMouse(*log.window, {x, y, 0, 1}, 1);
    ReportMouse(*log.window, {x, y, 0, 0});
}

void TypeText(const std::string& utf8) {
    QueueTypedText(*log.window, utf8);
}

void AnswerClipboard() {
    log.window->paste.arrived = true;
    log.window->paste.utf8 = log.clipboard;
}

uint32_t ScreenPixel(int x, int y) {
    return PixelAt(log.window->framebuffer, x, y);
}

bool WindowOpen(Window& window, std::string& /*error*/) {
    log.window = &window;
    ++log.opened;
    window.keys = KeyQueue{};
    window.mouse = {-1, -1, -1, 0};
    window.press = PendingPress{};
    window.paste = PendingPaste{};
    return true;
}

void WindowWait(Window& window, int milliseconds) {
    window.framebuffer.changed = false;
    log.sleptMilliseconds += milliseconds;
}

void WindowBeep(Window& /*window*/, int /*hertz*/, int milliseconds) {
    ++log.beeps;
    log.sleptMilliseconds += milliseconds;
}

void WindowRequestClipboard(Window& /*window*/) {
    ++log.clipboardRequests;
    if (!log.clipboardAnswersLater) {
        AnswerClipboard();
    }
}

void WindowWriteClipboard(Window& /*window*/, const std::string& utf8) {
    log.clipboard = utf8;
}

void WindowClose(Window& /*window*/) {}
