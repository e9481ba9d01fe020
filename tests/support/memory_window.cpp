/*
 * Implements the window backend's calls on one shared log, with no display behind them.
 * UseMemoryWindow installs the function table, and Open then records the runtime's window in the
 * log. The input functions write to that window, so it must have been opened before they are
 * called.
 */
#include "memory_window.h"

namespace {

MemoryWindowLog log;

OpenResult Open(ScreenWindow& window, std::string& /*error*/) {
    log.window = &window;
    ++log.opened;
    // Input left over from an earlier opening must not reach the new one.
    window.keys = KeyQueue{};
    window.mouse = {-1, -1, -1, 0};
    window.press = PendingPress{};
    window.paste = PendingPaste{};
    return OpenResult::Opened;
}

void Wait(ScreenWindow& window, int milliseconds) {
    window.framebuffer.changed = false;
    // Time is only added up, so waiting returns at once.
    log.sleptMilliseconds += milliseconds;
}

void Beep(ScreenWindow& /*window*/, int /*hertz*/, int milliseconds) {
    ++log.beeps;
    log.sleptMilliseconds += milliseconds;
}

void RequestClipboard(ScreenWindow& /*window*/) {
    ++log.clipboardRequests;
    // By default the answer is already there when the request returns.
    if (!log.clipboardAnswersLater) {
        AnswerClipboard();
    }
}

void WriteClipboard(ScreenWindow& /*window*/, const std::string& utf8) {
    log.clipboard = utf8;
}

void Close(ScreenWindow& /*window*/) {}

constexpr WindowBackend MEMORY_WINDOW = {Open, Wait, Beep, RequestClipboard, WriteClipboard, Close};

}  // namespace

void UseMemoryWindow() {
    UseWindowBackend(&MEMORY_WINDOW);
}

MemoryWindowLog& MemoryWindow() {
    return log;
}

void ResetMemoryWindow() {
    // The window pointer is kept across the reset because Open will not run again for a window
    // already open.
    ScreenWindow* window = log.window;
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
    // Down must be reported before up; both happen within this call, so the program cannot poll in
    // between.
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
