// Reading text off a picture of the window: the program draws each
// character as a glyph of its own table in a cell of the text grid, so a
// test compares the cell's pixels with that glyph.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "picture.h"

// Where text cells lie in the client area, in picture pixels.
struct CellArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The `length` cells from text cell (row, column), 1-based, along the row.
CellArea TextCells(int row, int column, size_t length);

// Whether `cells`, a picture of text cells from its top left corner, shows
// `text` in `foreground` on `background`, a glyph of the program's table a
// cell; false where it is too small to hold it.
bool ShowsText(const Picture& cells, const std::string& text, uint32_t foreground,
               uint32_t background);
