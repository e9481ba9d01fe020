/*
 * Prints short byte strings with PrintBytes and reads the raster back to see which cell took which
 * glyph. SetUp fills the raster with a colour no print uses, and Print sets the cursor before it
 * prints, so a test can check cells, the cursor left behind or the returned count. The 320 by 240
 * pixels hold 40 columns and 15 rows, both counted from 1.
 */
#include "screen/text.h"

#include <gtest/gtest.h>

#include "assets/glyphs.h"

namespace {

constexpr uint32_t INK = 0x000000;
constexpr uint32_t PAPER = 0xFFFFFF;
constexpr uint32_t UNTOUCHED = 0x777777;

class TextGridTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResizeRaster(raster, 320, 240, UNTOUCHED);
        grid.foreground = INK;
        grid.background = PAPER;
    }

    // The cell at (row, column) shows `code` in the grid's colours.
    bool CellShows(int row, int column, unsigned char code) const {
        // The top bit of a glyph byte is its leftmost pixel. Clear bits must show PAPER, so a
        // printed space differs from an untouched cell.
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 8; ++x) {
                const bool set = GLYPHS_8X16[code][y] & (0x80 >> x);
                if (PixelAt(raster, (column - 1) * 8 + x, (row - 1) * 16 + y) !=
                    (set ? INK : PAPER)) {
                    return false;
                }
            }
        }
        return true;
    }

    bool CellUntouched(int row, int column) const {
        // One pixel is enough: a printed cell is opaque and would turn it INK or PAPER.
        return PixelAt(raster, (column - 1) * 8 + 3, (row - 1) * 16 + 5) == UNTOUCHED;
    }

    int Print(int row, int column, const std::string& text) {
        grid.row = row;
        grid.column = column;
        return PrintBytes(raster, grid, text);
    }

    Raster raster;
    TextGrid grid;
};

TEST_F(TextGridTest, PrintsOpaqueCellsAndEndsWithANewLine) {
    Print(4, 11, "1080");
    EXPECT_TRUE(CellShows(4, 11, '1'));
    EXPECT_TRUE(CellShows(4, 14, '0'));
    EXPECT_TRUE(CellUntouched(4, 15));
    EXPECT_EQ(grid.row, 5);
    EXPECT_EQ(grid.column, 1);
}

TEST_F(TextGridTest, EmptyTextDrawsNothing) {
    raster.changed = false;
    Print(2, 11, "");
    EXPECT_FALSE(raster.changed);
}

TEST_F(TextGridTest, WrapsAfterTheLastColumn) {
    Print(3, 39, "abc");
    EXPECT_TRUE(CellShows(3, 39, 'a'));
    EXPECT_TRUE(CellShows(3, 40, 'b'));
    EXPECT_TRUE(CellShows(4, 1, 'c'));
    EXPECT_EQ(grid.row, 5);
}

TEST_F(TextGridTest, ControlBytesMoveTheCursor) {
    // Backspace moves back without erasing, and not past column 1.
    Print(2, 11, "12\b3");
    // The cursor goes from 11 to 13, back to 12, and the 3 covers the 2.
    EXPECT_TRUE(CellShows(2, 11, '1'));
    EXPECT_TRUE(CellShows(2, 12, '3'));
    Print(2, 1, "\bx");
    EXPECT_TRUE(CellShows(2, 1, 'x'));

    // Carriage return to column 1 of the same row, line feed to the next row.
    Print(6, 11, "ab\rc\nd");
    EXPECT_TRUE(CellShows(6, 1, 'c'));
    EXPECT_TRUE(CellShows(6, 12, 'b'));
    // Line feed also returns to column 1; after the c the cursor stood at column 2.
    EXPECT_TRUE(CellShows(7, 1, 'd'));
}

TEST_F(TextGridTest, TabWritesSpacesToTheNextStop) {
    struct Case {
        int from;
        int stop;
    };
    // A tab on a stop goes to the next one, 9 to 17, while from 16 it writes a single space.
    for (const Case c : {Case{1, 9}, Case{2, 9}, Case{9, 17}, Case{16, 17}, Case{30, 33}}) {
        Print(8, c.from, "\tx");
        EXPECT_TRUE(CellShows(8, c.stop, 'x')) << c.from;
        EXPECT_TRUE(CellShows(8, c.stop - 1, ' ')) << c.from;
    }
    Print(9, 35, "\tx");  // past the last stop: blanks to the end, then wraps
    EXPECT_TRUE(CellShows(9, 40, ' '));
    EXPECT_TRUE(CellShows(10, 1, 'x'));
}

TEST_F(TextGridTest, BellsAreCountedNotDrawn) {
    EXPECT_EQ(Print(2, 11, "a\ab\a"), 2);
    EXPECT_TRUE(CellShows(2, 12, 'b'));
    EXPECT_TRUE(CellUntouched(2, 13));
}

TEST_F(TextGridTest, EveryOtherByteIsAGlyph) {
    // The length is given because the first byte is zero and would otherwise end the string.
    Print(1, 1, std::string("\x00\x01\x0B\x0C\xC4\xFF", 6));
    EXPECT_TRUE(CellShows(1, 1, 0));
    EXPECT_TRUE(CellShows(1, 2, 1));
    EXPECT_TRUE(CellShows(1, 3, 11));
    EXPECT_TRUE(CellShows(1, 5, 196));
    EXPECT_TRUE(CellShows(1, 6, 255));
}

TEST_F(TextGridTest, RowsBelowTheScreenAreClipped) {
    Print(16, 1, "off");
    // The b wraps to row 16, below the last visible row, and the closing new line still moves the
    // cursor to 17.
    Print(15, 40, "ab");
    EXPECT_TRUE(CellShows(15, 40, 'a'));
    EXPECT_EQ(grid.row, 17);
}

}  // namespace
