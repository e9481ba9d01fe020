// The text grid: a cursor and colours over a raster, printing code page 437.
#pragma once

#include <cstdint>
#include <string>

#include "raster.h"

struct TextGrid {
    int columns = 40;
    int row = 1;  // 1-based cursor
    int column = 1;
    uint32_t foreground = 0xFFFFFF;
    uint32_t background = 0x000000;
};

// Prints `text` at the cursor, then moves the cursor to column 1 of the next
// row. Returns how many bell bytes (7) it met; the caller sounds them.
int PrintBytes(Raster& raster, TextGrid& grid, const std::string& text);
