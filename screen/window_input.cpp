#include <chrono>
#include <cstdlib>

#include "backend.h"
#include "codepage.h"
#include "window.h"

namespace {

constexpr unsigned char FIRST_PRINTABLE = ' ';
constexpr unsigned char DELETE_CODE = 127;

// Code page 437 draws pictures for the control bytes; typed as text they
// must not act like the keys those bytes stand for.
void QueueTypedByte(ScreenWindow& window, unsigned char code) {
    // Codes from 128 up pass as well; a typed tab (9) or 127 is dropped.
    if (code >= FIRST_PRINTABLE && code != DELETE_CODE) {
        PushKey(window.keys, std::string(1, static_cast<char>(code)));
    }
}

}  // namespace

void QueueTypedText(ScreenWindow& window, const std::string& utf8) {
    for (const char byte : Utf8ToCodePage437(utf8)) {
        QueueTypedByte(window, static_cast<unsigned char>(byte));
    }
}

void QueueTypedCodePoint(ScreenWindow& window, char32_t codePoint) {
    const int code = CodePage437Byte(codePoint);
    if (code >= 0) {
        QueueTypedByte(window, static_cast<unsigned char>(code));
    }
}

void QueueKey(ScreenWindow& window, const std::string& key, unsigned long stamp) {
    PushKey(window.keys, key, stamp);
}

void DeliverPaste(ScreenWindow& window, const std::string& bytes, bool latin1) {
    if (bytes.size() > CLIPBOARD_TEXT_LIMIT) {
        return;
    }
    window.paste.arrived = true;
    window.paste.latin1 = latin1;
    window.paste.length = bytes.copy(window.paste.bytes, bytes.size());
}

void QueueCloseRequest(ScreenWindow& window) {
    PushCloseRequest(window.keys);
}

void ReportMouse(ScreenWindow& window, const MouseReport& report, int pressed) {
    window.mouse = report;
    // The first press wins: a later one leaves the waiting report and its position alone.
    if (pressed != 0 && !window.press.waiting) {
        window.press.waiting = true;
        window.press.report = report;
        // The bit is added because `report` may no longer show the button held.
        window.press.report.buttons |= pressed;
    }
}

void QueueClick(ScreenWindow& window, int x, int y) {
    if (!window.press.waiting) {
        window.press.waiting = true;
        window.press.report = {x, y, 0, LEFT_BUTTON_BIT};
    }
}

void ReportPointer(ScreenWindow& window, const Placement& placement, bool active, int x, int y,
                   int wheel, int buttons, int pressed) {
    int pictureX = 0;
    int pictureY = 0;
    if (!active || !PicturePoint(placement, window.framebuffer.width, window.framebuffer.height, x,
                                 y, pictureX, pictureY)) {
        // `pressed` is not passed on, so a click outside the picture leaves no press waiting; an
        // earlier one stays.
        ReportMouse(window, {-1, -1, -1, 0});
        return;
    }
    ReportMouse(window, {pictureX, pictureY, wheel, buttons}, pressed);
}

long long MonotonicNow() {
    const auto sinceStart = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(sinceStart).count();
}

std::string EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

void SetOpenError(OpenError& error, const std::string& reason) {
    const size_t length = reason.copy(error.text, sizeof(error.text) - 1);
    error.text[length] = '\0';
}
