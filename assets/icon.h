// The application icon: 32 by 32 pixels in 256 colours.
#pragma once

#include <cstdint>

constexpr int ICON_SIZE = 32;

// 0xAARRGGBB; alpha 0 is transparent.
extern const uint32_t ICON_PALETTE[256];
// Palette indices, row by row, top row first.
extern const uint8_t ICON_INDICES[ICON_SIZE * ICON_SIZE];
