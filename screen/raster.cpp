/*
 * Draws lines, boxes and character cells into an array of pixels and enlarges the result for a
 * surface. Drawing ends in WriteRun or FillClipped, which write only where a colour differs and
 * report it to NoteChange. The rectangle gathered there tells PictureNeedsPresenting where to
 * compare the picture with what ScalePictureArea drew before. Coordinates are clipped on the way
 * to the pixels, while PixelAt and ScalePictureArea rely on their caller to stay within the
 * picture.
 */
#include "raster.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

// Pixels x0..x1 of row y took new values.
void NoteChange(Raster& raster, int x0, int x1, int y) {
    // Grows one bounding rectangle, so two distant changes also take in what lies between them.
    // While `changed` is false the old bounds are overwritten, so clearing the flag is enough to
    // start afresh.
    if (raster.changed) {
        raster.changedLeft = std::min(raster.changedLeft, x0);
        raster.changedTop = std::min(raster.changedTop, y);
        raster.changedRight = std::max(raster.changedRight, x1);
        raster.changedBottom = std::max(raster.changedBottom, y);
    } else {
        raster.changedLeft = x0;
        raster.changedTop = y;
        raster.changedRight = x1;
        raster.changedBottom = y;
        raster.changed = true;
    }
}

// Writes `count` pixels of row y from x on, noting a change only where one
// took a new value: the backend then skips presenting a picture that a pass
// redrew identically.
void WriteRun(Raster& raster, int x, int y, const uint32_t* colours, int count) {
    // No clipping here: the whole run must lie on row y of the raster, which the callers see to.
    uint32_t* row = raster.pixels.data() + static_cast<size_t>(y) * raster.width + x;
    if (!std::equal(colours, colours + count, row)) {
        std::copy(colours, colours + count, row);
        NoteChange(raster, x, x + count - 1, y);
    }
}

void Plot(Raster& raster, int x, int y, uint32_t colour) {
    WriteRun(raster, x, y, &colour, 1);
}

void FillClipped(Raster& raster, int64_t left, int64_t top, int64_t right, int64_t bottom,
                 uint32_t colour) {
    // Corners may come in any order. They are sorted before clipping, and in 64 bits, so a box
    // reaching far off the raster costs only its visible part.
    const int64_t x0 = std::max<int64_t>(std::min(left, right), 0);
    const int64_t x1 = std::min<int64_t>(std::max(left, right), raster.width - 1);
    const int64_t y0 = std::max<int64_t>(std::min(top, bottom), 0);
    const int64_t y1 = std::min<int64_t>(std::max(top, bottom), raster.height - 1);
    if (x0 > x1 || y0 > y1) {
        return;  // wholly off the raster
    }
    for (int64_t y = y0; y <= y1; ++y) {
        uint32_t* first = raster.pixels.data() + y * raster.width + x0;
        uint32_t* end = raster.pixels.data() + y * raster.width + x1 + 1;
        uint32_t* differing =
            std::find_if(first, end, [colour](uint32_t p) { return p != colour; });
        if (differing != end) {
            // Pixels before the first differing one already have the colour. Those after it are
            // not checked, so the noted run may reach further right than the real change.
            std::fill(differing, end, colour);
            NoteChange(raster, static_cast<int>(x0 + (differing - first)), static_cast<int>(x1),
                       static_cast<int>(y));
        }
    }
}

// Products of two 33-bit coordinate differences need more than 64 bits.
__extension__ typedef __int128 Wide;

// numerator / denominator to the nearest whole number, halves away from
// zero; denominator > 0.
int64_t DivideRounded(Wide numerator, int64_t denominator) {
    // Adding half the denominator, with the numerator's sign, before a truncating division does
    // the rounding: 5 / 2 becomes (10 + 2) / 4 = 3, and -5 / 2 becomes (-10 - 2) / 4 = -3.
    const Wide twice = 2 * numerator + (numerator < 0 ? -denominator : denominator);
    return static_cast<int64_t>(twice / (2 * Wide{denominator}));
}

// Steps along the longer axis, always from the end nearer the origin so that a
// line and its reverse cover the same pixels; the other coordinate is the
// rounded exact one. Only the steps whose long-axis coordinate is on the
// raster are visited, so a line from far off-screen costs no more than one
// across it.
void DrawSlanted(Raster& raster, int64_t x1, int64_t y1, int64_t x2, int64_t y2, uint32_t colour) {
    const bool alongX = std::llabs(x2 - x1) >= std::llabs(y2 - y1);
    if (alongX ? x1 > x2 : y1 > y2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const int64_t dx = x2 - x1;
    const int64_t dy = y2 - y1;
    // Above 0, since the caller sends lines with equal x or equal y to FillClipped; the divisions
    // below depend on that.
    const int64_t steps = alongX ? dx : dy;
    const int64_t start = alongX ? x1 : y1;
    const int64_t limit = (alongX ? raster.width : raster.height) - 1;
    // Clips the step numbers, not the ends, so the slope stays exact. On a width of 320, a start
    // of -5 begins at step 5, and a start of 300 ends at step 19 at the latest. A line wholly past
    // either end leaves `first` above `last`, and nothing is drawn.
    const int64_t first = std::max<int64_t>(-start, 0);
    const int64_t last = std::min(limit - start, steps);
    for (int64_t i = first; i <= last; ++i) {
        const int64_t along = start + i;
        // Each step is worked out from the start, so no error builds up: from (0, 0) to (4, 2) the
        // rows are 0, 1, 1, 2, 2.
        const int64_t across = alongX ? y1 + DivideRounded(Wide{dy} * i, steps)
                                      : x1 + DivideRounded(Wide{dx} * i, steps);
        const int64_t x = alongX ? along : across;
        const int64_t y = alongX ? across : along;
        // Only the long axis was clipped above; the other coordinate can still be off the raster.
        if (x >= 0 && x < raster.width && y >= 0 && y < raster.height) {
            Plot(raster, static_cast<int>(x), static_cast<int>(y), colour);
        }
    }
}

void DrawStraightOrSlanted(Raster& raster, int64_t x1, int64_t y1, int64_t x2, int64_t y2,
                           uint32_t colour) {
    // FillClipped writes a level or upright line as a box one pixel thick, and a single point as a
    // box of one pixel.
    if (x1 == x2 || y1 == y2) {
        FillClipped(raster, x1, y1, x2, y2, colour);
    } else {
        DrawSlanted(raster, x1, y1, x2, y2, colour);
    }
}

}  // namespace

void ResizeRaster(Raster& raster, int width, int height, uint32_t colour) {
    raster.width = width;
    raster.height = height;
    raster.pixels.assign(static_cast<size_t>(width) * height, colour);
    // Everything counts as changed, even at the same size and colour, because the old pixels are
    // gone.
    raster.changed = true;
    raster.changedLeft = 0;
    raster.changedTop = 0;
    raster.changedRight = width - 1;
    raster.changedBottom = height - 1;
}

uint32_t PixelAt(const Raster& raster, int x, int y) {
    return raster.pixels[static_cast<size_t>(y) * raster.width + x];
}

void DrawLineOn(Raster& raster, int x1, int y1, int x2, int y2, uint32_t colour, LineKind kind) {
    switch (kind) {
        case LineKind::Line:
            DrawStraightOrSlanted(raster, x1, y1, x2, y2, colour);
            break;
        case LineKind::BoxOutline:
            // Four separate fills, each clipped by itself: an edge off the raster is left out
            // rather than drawn along the border.
            FillClipped(raster, x1, y1, x2, y1, colour);
            FillClipped(raster, x1, y2, x2, y2, colour);
            FillClipped(raster, x1, y1, x1, y2, colour);
            FillClipped(raster, x2, y1, x2, y2, colour);
            break;
        case LineKind::FilledBox:
            FillClipped(raster, x1, y1, x2, y2, colour);
            break;
    }
}

void DrawCell(Raster& raster, int left, int top, const uint8_t rows[16], uint32_t foreground,
              uint32_t background) {
    const int x0 = std::max(left, 0);
    // One past the last visible column, unlike the inclusive bounds in FillClipped.
    const int x1 = std::min(left + 8, raster.width);
    if (x0 >= x1) {
        return;
    }
    for (int row = 0; row < 16; ++row) {
        const int y = top + row;
        if (y < 0 || y >= raster.height) {
            continue;
        }
        uint32_t colours[8];
        for (int bit = 0; bit < 8; ++bit) {
            // A row byte of 0xC0 gives two foreground pixels, then six background ones.
            colours[bit] = (rows[row] & (0x80 >> bit)) ? foreground : background;
        }
        // Skips the colours cut off on the left: with `left` -3, the run starts at colours[3] and
        // puts 5 pixels at column 0.
        WriteRun(raster, x0, y, colours + (x0 - left), x1 - x0);
    }
}

bool PictureNeedsPresenting(const Raster& picture, const uint32_t* shown, size_t stride, int across,
                            int down, PixelConversion convert) {
    // Asked before `changed`, since a surface that lost its contents needs the picture even when
    // no pixel is new.
    if (shown == nullptr) {
        return true;
    }
    if (!picture.changed) {
        return false;
    }
    for (int y = picture.changedTop; y <= picture.changedBottom; ++y) {
        const uint32_t* source = picture.pixels.data() + static_cast<size_t>(y) * picture.width;
        const uint32_t* row = shown + static_cast<size_t>(y) * down * stride;
        for (int x = picture.changedLeft; x <= picture.changedRight; ++x) {
            // The surface holds converted pixels, so the source is converted before comparing. At
            // `across` 3, picture column 10 is read at surface column 30.
            if (row[static_cast<size_t>(x) * across] != convert(source[x])) {
                return true;
            }
        }
    }
    return false;
}

// Builds the first surface row of each picture row and copies it for the rest of the block, so
// each pixel is converted once. At 2 by 2, pixel (3, 1) fills columns 6 and 7 of rows 2 and 3.
void ScalePictureArea(const Raster& picture, int left, int top, int right, int bottom, int across,
                      int down, uint32_t* destination, size_t stride, PixelConversion convert) {
    for (int y = top; y <= bottom; ++y) {
        const uint32_t* source = picture.pixels.data() + static_cast<size_t>(y) * picture.width;
        uint32_t* first = destination + static_cast<size_t>(y) * down * stride;
        for (int x = left; x <= right; ++x) {
            std::fill_n(first + x * across, across, convert(source[x]));
        }
        for (int copy = 1; copy < down; ++copy) {
            // Copies only the columns of the asked area, leaving the rest of the surface row as it
            // was; with `down` 1 the loop does not run.
            std::copy(first + left * across, first + (right + 1) * across,
                      first + static_cast<size_t>(copy) * stride + left * across);
        }
    }
}
