#include "memory_window.h"

namespace {

MemoryWindowLog log;

OpenResult Open(ScreenWindow& window, OpenError& /*error*/) {
    log.window = &window;
    ++log.opened;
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

void RequestClipboard(ScreenWindow& /*window*/, unsigned long stamp) {
    ++log.clipboardRequests;
    log.clipboardStamp = stamp;
    if (!log.clipboardAnswersLater) {
        AnswerClipboard();
    }
}

void WriteClipboard(ScreenWindow& /*window*/, const std::string& utf8, unsigned long stamp) {
    log.clipboard = utf8;
    log.clipboardStamp = stamp;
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

void TypeKey(const std::string& key, unsigned long stamp) {
    if (key == CLOSE_KEY) {
        QueueCloseRequest(*log.window);
    } else {
        QueueKey(*log.window, key, stamp);
    }
}

void SetMouse(int x, int y, int buttons) {
    ReportMouse(*log.window, {x, y, 0, buttons});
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
    DeliverPaste(*log.window, log.clipboard);
}

uint32_t ScreenPixel(int x, int y) {
    return PixelAt(log.window->framebuffer, x, y);
}
