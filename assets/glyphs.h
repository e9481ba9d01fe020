// The 8 by 16 code page 437 glyph set.
#pragma once

#include <cstdint>

// One byte a pixel row, top row first; bit 7 is the leftmost pixel.
extern const uint8_t GLYPHS_8X16[256][16];
