#include "glyphs.h"

#include "repeat.h"

namespace {

constexpr int ROW_COUNT = 256 * 16;

// The readable table, one string a pixel row; packed into bits below while
// compiling, so the build needs no generator.
constexpr char ROW_TEXT[ROW_COUNT][9] = {
#include "glyphs_8x16.inc"
};

constexpr bool RowIsWellFormed(const char* row) {
    for (int column = 0; column < 8; ++column) {
        if (row[column] != '.' && row[column] != '#') {
            return false;
        }
    }
    return row[8] == '\0';
}

constexpr bool AllRowsWellFormed() {
    for (const auto& row : ROW_TEXT) {
        if (!RowIsWellFormed(row)) {
            return false;
        }
    }
    return true;
}

// Also fails when the table holds fewer rows than 256 glyphs need: the
// missing ones are empty strings.
static_assert(AllRowsWellFormed(), "every glyph row must be 8 of '.' or '#'");

constexpr uint8_t RowBits(int glyph, int row) {
    uint8_t bits = 0;
    for (int column = 0; column < 8; ++column) {
        bits = static_cast<uint8_t>(bits << 1 | (ROW_TEXT[glyph * 16 + row][column] == '#'));
    }
    return bits;
}

#define GLYPH_ROWS(glyph)                                                                  \
    {                                                                                      \
        RowBits(glyph, 0), RowBits(glyph, 1), RowBits(glyph, 2), RowBits(glyph, 3),        \
            RowBits(glyph, 4), RowBits(glyph, 5), RowBits(glyph, 6), RowBits(glyph, 7),    \
            RowBits(glyph, 8), RowBits(glyph, 9), RowBits(glyph, 10), RowBits(glyph, 11),  \
            RowBits(glyph, 12), RowBits(glyph, 13), RowBits(glyph, 14), RowBits(glyph, 15) \
    }

}  // namespace

constexpr uint8_t GLYPHS_8X16[256][16] = {KESTRUM_REPEAT_256(GLYPH_ROWS, 0)};
