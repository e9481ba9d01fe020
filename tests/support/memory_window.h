// A window backend that lives only in memory: it stands in for the real
// window (X11 or Wayland) so that the real runtime and calculator run without
// a display, in the unit tests, the fuzz targets, the soak and the pass
// benchmark. Time passes only when the program sleeps. Like every backend it
// feeds input through window.h alone.
#pragma once

#include <string>

#include "screen/backend.h"

struct MemoryWindowLog {
    ScreenWindow* window = nullptr;  // the runtime's window, once opened
    int opened = 0;
    int beeps = 0;
    long long sleptMilliseconds = 0;
    std::string clipboard;
    // While set, a clipboard request is answered only by AnswerClipboard,
    // as by an owner that takes its time.
    bool clipboardAnswersLater = false;
    int clipboardRequests = 0;
    // The stamp the last clipboard request or copy came with.
    unsigned long clipboardStamp = 0;
};

// Makes the next OpenScreen open this window rather than a real one.
void UseMemoryWindow();
MemoryWindowLog& MemoryWindow();
// Forgets everything logged; the window stays as opened.
void ResetMemoryWindow();
// A key string, as the key table gives it, with the window system's stamp.
void TypeKey(const std::string& key, unsigned long stamp = 0);
void SetMouse(int x, int y, int buttons);
// The left button goes down at (x, y) and up again before the next poll.
void TapLeftButton(int x, int y);
// Text the user typed, as a backend hands it on.
void TypeText(const std::string& utf8);
// The clipboard's owner answers a request made earlier.
void AnswerClipboard();
uint32_t ScreenPixel(int x, int y);
