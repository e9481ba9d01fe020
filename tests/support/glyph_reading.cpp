/*
 * Turns text positions into pixel areas and checks a picture of such cells against the glyph
 * table, pixel by pixel and with exact colours.
 */
#include "glyph_reading.h"

#include "assets/glyphs.h"
#include "screen/screen.h"

CellArea TextCells(int row, int column, size_t length) {
    return {CELL_WIDTH * (column - 1), CELL_HEIGHT * (row - 1),
            CELL_WIDTH * static_cast<int>(length), CELL_HEIGHT};
}

bool ShowsText(const Picture& cells, const std::string& text, uint32_t foreground,
               uint32_t background) {
    // Must come first, since At does no bounds check.
    if (cells.width < CELL_WIDTH * static_cast<int>(text.size()) || cells.height < CELL_HEIGHT) {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        const int left = CELL_WIDTH * static_cast<int>(i);
        // Without the cast, bytes from 0x80 up could become negative indexes.
        const uint8_t code = static_cast<uint8_t>(text[i]);
        for (int y = 0; y < CELL_HEIGHT; ++y) {
            for (int x = 0; x < CELL_WIDTH; ++x) {
                // The high bit is the leftmost pixel: x = 0 tests 0x80, x = 7 tests 0x01.
                const bool ink = (GLYPHS_8X16[code][y] & (0x80 >> x)) != 0;
                if (cells.At(left + x, y) != (ink ? foreground : background)) {
                    return false;
                }
            }
        }
    }
    return true;
}
