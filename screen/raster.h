// Pixel drawing on an in-memory framebuffer; knows nothing of any window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "screen.h"

struct Raster {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB, row by row
    bool changed = false;          // a pixel took a new value since this was last cleared
    // The rectangle holding those pixels, inclusive, while `changed` is set,
    // so that telling a real change from a repaint need not compare the whole
    // picture.
    int changedLeft = 0;
    int changedTop = 0;
    int changedRight = -1;
    int changedBottom = -1;
};

void ResizeRaster(Raster& raster, int width, int height, uint32_t colour);
uint32_t PixelAt(const Raster& raster, int x, int y);
// Ends and corners are included; whatever falls off the raster is clipped.
void DrawLineOn(Raster& raster, int x1, int y1, int x2, int y2, uint32_t colour, LineKind kind);
// An 8-pixel-wide cell: bit 7 of each row byte is the leftmost pixel, set bits
// in the foreground colour, the rest in the background.
void DrawCell(Raster& raster, int left, int top, const uint8_t rows[16], uint32_t foreground,
              uint32_t background);
// What a backend presents by.
//
// Picture rows top..bottom, columns left..right, each pixel a block of
// `across` columns by `down` rows in `destination`: it points at where
// picture pixel (0, 0) goes, its rows are `stride` pixels apart, and each
// pixel is `convert`ed into the surface's format. A surface whose rows the
// server repeats takes each picture row once (`down` 1).
using PixelConversion = uint32_t (*)(uint32_t rgb);
void ScalePictureArea(const Raster& picture, int left, int top, int right, int bottom, int across,
                      int down, uint32_t* destination, size_t stride, PixelConversion convert);
// Whether the picture must be presented again: the surface lost what it
// showed (`shown` is null), or the changed rectangle holds other pixels than
// `shown`, the surface ScalePictureArea drew the last presented picture into
// at the same factors (read at the first pixel of each block). The runtime
// may repaint pixels with their old colours (a box filled and its text
// printed again), which marks the raster changed: comparing only that
// rectangle keeps an idle tool from presenting on every pass, and the
// surface itself is what it is compared with, so no copy of the picture is
// kept beside it.
bool PictureNeedsPresenting(const Raster& picture, const uint32_t* shown, size_t stride, int across,
                            int down, PixelConversion convert);
