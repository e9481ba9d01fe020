/*
 * Draws text into the raster cell by cell, moving the grid's cursor as it goes: control bytes move
 * the cursor or count as bells, and other bytes become glyphs.
 */
#include "text.h"

#include "assets/glyphs.h"

namespace {

constexpr int TAB_WIDTH = 8;
constexpr uint8_t BELL = 7;
constexpr uint8_t BACKSPACE = 8;
constexpr uint8_t TAB = 9;
constexpr uint8_t LINE_FEED = 10;
constexpr uint8_t CARRIAGE_RETURN = 13;

void NextRow(TextGrid& grid) {
    grid.column = 1;
    ++grid.row;
}

void PutCell(Raster& raster, TextGrid& grid, uint8_t code) {
    DrawCell(raster, (grid.column - 1) * CELL_WIDTH, (grid.row - 1) * CELL_HEIGHT,
             GLYPHS_8X16[code], grid.foreground, grid.background);
    // Wraps at once: after column 40 of 40, a line feed leaves an empty row.
    if (++grid.column > grid.columns) {
        NextRow(grid);
    }
}

}  // namespace

int PrintBytes(Raster& raster, TextGrid& grid, const std::string& text) {
    int bells = 0;
    for (const char byte : text) {
        // Unsigned, so that bytes above 127 index the glyphs' upper half.
        const auto code = static_cast<uint8_t>(byte);
        switch (code) {
            case BELL:
                ++bells;
                break;
            case BACKSPACE:
                if (grid.column > 1) {
                    --grid.column;
                }
                break;
            case TAB:
                // At least one space: column 3 goes to 9, and 9 to 17; a wrap to column 1 also
                // ends it.
                do {
                    PutCell(raster, grid, ' ');
                } while (grid.column % TAB_WIDTH != 1);
                break;
            case LINE_FEED:
                NextRow(grid);
                break;
            case CARRIAGE_RETURN:
                grid.column = 1;
                break;
            default:
                PutCell(raster, grid, code);
                break;
        }
    }
    NextRow(grid);
    return bells;
}
