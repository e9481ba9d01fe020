// A window that lives only in memory, for running the real runtime and
// calculator without a display. Time passes only when the program sleeps.
#pragma once

#include <string>

#include "screen/window.h"

struct MemoryWindowLog {
    Window* window = nullptr;  // the runtime's window, once opened
    int opened = 0;
    int beeps = 0;
    long long sleptMilliseconds = 0;
    std::string clipboard;
};

MemoryWindowLog& MemoryWindow();
// Forgets everything logged; the window stays as opened.
void ResetMemoryWindow();
void TypeKey(const std::string& key);
void SetMouse(int x, int y, int buttons);
uint32_t ScreenPixel(int x, int y);
