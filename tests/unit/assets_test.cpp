/*
 * Checks the glyph table and the icon images by their bits and palette values, without opening a
 * window. The glyph tests go from which codes are empty, through a few exact shapes and the ink in
 * the shades, to where box drawings touch the cell's edges. The icon tests look up each pixel's
 * index in the shared palette and check size, transparency and colour. The tests share only
 * constant data, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <set>

#include "assets/glyphs.h"
#include "assets/icon.h"

namespace {

const std::set<int> BLANK_CODES = {0, 9, 10, 11, 12, 13, 32, 255};

bool IsBlank(int code) {
    for (uint8_t row : GLYPHS_8X16[code]) {
        if (row != 0) {
            return false;
        }
    }
    return true;
}

// Works in both directions: a listed code with ink fails, and so does an empty glyph at a code not
// listed, such as a character left out of the table.
TEST(GlyphsTest, ExactlyTheBlankCodesAreBlank) {
    for (int code = 0; code < 256; ++code) {
        EXPECT_EQ(IsBlank(code), BLANK_CODES.count(code) == 1) << "code " << code;
    }
}

// A row is one byte with the leftmost pixel in its highest bit: 221, the left half block, is 0xF0
// in each row and 222, the right half, is 0x0F.
TEST(GlyphsTest, KnownGlyphsAreExact) {
    struct Case {
        int code;
        uint8_t rows[16];
    };
    const Case cases[] = {
        // Asymmetric at its apex, so a mirrored bit order shows.
        {'A', {0, 0, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0xC6, 0, 0, 0, 0}},
        {196, {0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}},
        {219,
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
          0xFF}},
        {220, {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {221,
         {0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0,
          0xF0}},
        {222,
         {0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F,
          0x0F}},
        {223, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        for (int row = 0; row < 16; ++row) {
            EXPECT_EQ(GLYPHS_8X16[c.code][row], c.rows[row]) << "code " << c.code << " row " << row;
        }
    }
}

// The shades step from a quarter of the cell through half to three quarters.
TEST(GlyphsTest, ShadesDarkenInQuarters) {
    const int codes[] = {176, 177, 178, 219};
    for (int step = 0; step < 4; ++step) {
        int ink = 0;
        for (uint8_t row : GLYPHS_8X16[codes[step]]) {
            for (int bit = 0; bit < 8; ++bit) {
                ink += row >> bit & 1;
            }
        }
        // A cell has 8 * 16 = 128 pixels, so a quarter is 32. The four codes must hold 32, 64, 96
        // and 128 set bits, the last being the solid block.
        EXPECT_EQ(ink, 32 * (step + 1)) << "code " << codes[step];
    }
}

// Box drawings meet their neighbours: a single line leaves a cell through
// columns 3-4 or row 7, a double one through columns 2-3 and 5-6 or rows 5
// and 7.
TEST(GlyphsTest, BoxDrawingsJoinAtTheCellEdges) {
    // The values index the vertical and horizontal tables below, so their order must match those
    // tables.
    enum Line { NONE, ONE, TWO };
    struct Arms {
        int code;
        Line up, down, left, right;
    };
    const Arms boxes[] = {
        {179, ONE, ONE, NONE, NONE}, {180, ONE, ONE, ONE, NONE},  {181, ONE, ONE, TWO, NONE},
        {182, TWO, TWO, ONE, NONE},  {183, NONE, TWO, ONE, NONE}, {184, NONE, ONE, TWO, NONE},
        {185, TWO, TWO, TWO, NONE},  {186, TWO, TWO, NONE, NONE}, {187, NONE, TWO, TWO, NONE},
        {188, TWO, NONE, TWO, NONE}, {189, TWO, NONE, ONE, NONE}, {190, ONE, NONE, TWO, NONE},
        {191, NONE, ONE, ONE, NONE}, {192, ONE, NONE, NONE, ONE}, {193, ONE, NONE, ONE, ONE},
        {194, NONE, ONE, ONE, ONE},  {195, ONE, ONE, NONE, ONE},  {196, NONE, NONE, ONE, ONE},
        {197, ONE, ONE, ONE, ONE},   {198, ONE, ONE, NONE, TWO},  {199, TWO, TWO, NONE, ONE},
        {200, TWO, NONE, NONE, TWO}, {201, NONE, TWO, NONE, TWO}, {202, TWO, NONE, TWO, TWO},
        {203, NONE, TWO, TWO, TWO},  {204, TWO, TWO, NONE, TWO},  {205, NONE, NONE, TWO, TWO},
        {206, TWO, TWO, TWO, TWO},   {207, ONE, NONE, TWO, TWO},  {208, TWO, NONE, ONE, ONE},
        {209, NONE, ONE, TWO, TWO},  {210, NONE, TWO, ONE, ONE},  {211, TWO, NONE, NONE, ONE},
        {212, ONE, NONE, NONE, TWO}, {213, NONE, ONE, NONE, TWO}, {214, NONE, TWO, NONE, ONE},
        {215, TWO, TWO, ONE, ONE},   {216, ONE, ONE, TWO, TWO},   {217, ONE, NONE, ONE, NONE},
        {218, NONE, ONE, NONE, ONE},
    };
    // Edge patterns by line kind. As the highest bit is column 0, 0x18 sets columns 3 and 4, and
    // 0x36 sets columns 2, 3, 5 and 6.
    const uint8_t vertical[] = {0x00, 0x18, 0x36};
    // The same for the side edges, with bit n standing for row n: a double line sets bits 5 and 7,
    // which is 0xA0.
    const uint16_t horizontal[] = {0x0000, 1 << 7, 1 << 5 | 1 << 7};
    // One bit a row, row 0 lowest, for the given pixel column.
    auto column_bits = [](int code, int mask) {
        uint16_t bits = 0;
        for (int row = 0; row < 16; ++row) {
            bits |= (GLYPHS_8X16[code][row] & mask ? 1 : 0) << row;
        }
        return bits;
    };
    for (const Arms& box : boxes) {
        // The whole edge is compared, so a stray pixel fails as a missing one does. Code 181, for
        // example, needs 0x18 in rows 0 and 15, 0xA0 down its left column and nothing down its
        // right.
        EXPECT_EQ(GLYPHS_8X16[box.code][0], vertical[box.up]) << "code " << box.code;
        EXPECT_EQ(GLYPHS_8X16[box.code][15], vertical[box.down]) << "code " << box.code;
        EXPECT_EQ(column_bits(box.code, 0x80), horizontal[box.left]) << "code " << box.code;
        EXPECT_EQ(column_bits(box.code, 0x01), horizontal[box.right]) << "code " << box.code;
    }
}

TEST(IconTest, TheWindowOffersFourSizesTheThirtyTwoAmongThem) {
    // More than four entries here than WINDOW_ICON_COUNT allows would not compile, and a larger
    // count would compare the extra icons with size 0.
    const int sizes[WINDOW_ICON_COUNT] = {16, 32, 48, 64};
    for (int at = 0; at < WINDOW_ICON_COUNT; ++at) {
        EXPECT_EQ(WINDOW_ICONS[at].size, sizes[at]);
    }
    EXPECT_EQ(WINDOW_ICONS[1].indices, ICON_INDICES);
}

TEST(IconTest, CornersAreTransparentAndTheMiddleOpaque) {
    for (const IconImage& image : WINDOW_ICONS) {
        auto alpha = [&](int x, int y) {
            // Pixels are stored row by row as palette indices, and the top byte of a palette
            // colour is its alpha.
            return ICON_PALETTE[image.indices[y * image.size + x]] >> 24;
        };
        const int last = image.size - 1;
        EXPECT_EQ(alpha(0, 0), 0u) << image.size;
        EXPECT_EQ(alpha(last, 0), 0u) << image.size;
        EXPECT_EQ(alpha(0, last), 0u) << image.size;
        EXPECT_EQ(alpha(last, last), 0u) << image.size;
        // The sizes are even, so this is the pixel just right of and below the exact centre: (8,
        // 8) in the 16-pixel icon.
        EXPECT_EQ(alpha(image.size / 2, image.size / 2), 0xFFu) << image.size;
        EXPECT_EQ(alpha(image.size / 2, 0), 0xFFu) << image.size << ": the outline at the top";
    }
}

TEST(IconTest, PaintsOnlyWithThePanelsColours) {
    // Alpha is part of the comparison, so a half-transparent edge pixel fails even where its red,
    // green and blue are a listed colour.
    const std::set<uint32_t> panel_colours = {0x00000000, 0xFF000000, 0xFFFFFFFF, 0xFFB4B9A7,
                                              0xFFDADDD4, 0xFF595C53, 0xFF00FFFF};
    for (const IconImage& image : WINDOW_ICONS) {
        for (int pixel = 0; pixel < image.size * image.size; ++pixel) {
            EXPECT_EQ(panel_colours.count(ICON_PALETTE[image.indices[pixel]]), 1u)
                << image.size << " pixels, pixel " << pixel;
        }
    }
}

}  // namespace
