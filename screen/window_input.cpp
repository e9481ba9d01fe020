#include "codepage.h"
#include "window.h"

namespace {

constexpr unsigned char FIRST_PRINTABLE = ' ';
constexpr unsigned char DELETE_CODE = 127;

}  // namespace

// Code page 437 draws pictures for the control bytes; typed as text they
// must not act like the keys those bytes stand for.
void QueueTypedText(ScreenWindow& window, const std::string& utf8) {
    for (const char byte : Utf8ToCodePage437(utf8)) {
        const auto code = static_cast<unsigned char>(byte);
        if (code >= FIRST_PRINTABLE && code != DELETE_CODE) {
            PushKey(window.keys, std::string(1, byte));
        }
    }
}

void QueueCloseRequest(ScreenWindow& window) {
    PushCloseRequest(window.keys);
}

void ReportMouse(ScreenWindow& window, const MouseReport& report, int pressed) {
    window.mouse = report;
    if (pressed != 0 && !window.press.waiting) {
        window.press.waiting = true;
        window.press.report = report;
        window.press.report.buttons |= pressed;
    }
}
