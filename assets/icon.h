// The application icon: 32 by 32 pixels in 256 colours, and the other sizes
// the window offers its manager, all in the one palette.
#pragma once

#include <cstdint>

constexpr int ICON_SIZE = 32;

// 0xAARRGGBB; alpha 0 is transparent.
extern const uint32_t ICON_PALETTE[256];
// Palette indices, row by row, top row first.
extern const uint8_t ICON_INDICES[ICON_SIZE * ICON_SIZE];

struct IconImage {
    int size;                // pixels square
    const uint8_t* indices;  // into ICON_PALETTE, row by row
};

constexpr int WINDOW_ICON_COUNT = 4;
// 16, 32, 48 and 64 pixels, smallest first; the 32 is ICON_INDICES.
extern const IconImage WINDOW_ICONS[WINDOW_ICON_COUNT];
