/*
 * Reads back the drawn screen and compares single pixels and text cells with what the panel should
 * show after start-up, after ClearHighlights and after DrawPanel alone. Each test starts from the
 * screen the fixture has set up, with the Width box framed. Pixels are addressed from 0, text rows
 * and columns from 1, with cells 8 pixels wide and 16 high.
 */
#include "calculator_fixture.h"

namespace {

struct PixelCase {
    int x;
    int y;
    uint32_t colour;
    const char* what;
};

using PanelTest = CalculatorTest;

TEST_F(PanelTest, StartUpScreenAtItsTellingPixels) {
    // Where light and dark bevel lines meet, the pixel shows which one owns the corner, so these
    // rows also fix the order of drawing. A frame lies one pixel outside its box: Width's box
    // spans 80 to 136 by 16 to 32, its frame 79 to 137 by 15 to 33.
    const PixelCase cases[] = {
        {0, 0, BEVEL_LIGHT, "top left corner"},
        {319, 0, BEVEL_LIGHT, "top right: the top line runs to the corner"},
        {318, 1, BEVEL_LIGHT, "second top line ends at 318"},
        {319, 1, BEVEL_DARK, "right line starts at y 1"},
        {0, 239, BEVEL_LIGHT, "bottom left: the left line runs to the corner"},
        {1, 238, BEVEL_LIGHT, "second left line ends at 238"},
        {1, 239, BEVEL_DARK, "bottom line starts at x 1"},
        {2, 238, BEVEL_DARK, "second bottom line starts at x 2"},
        {319, 239, BEVEL_DARK, "bottom right corner"},
        {318, 237, BEVEL_DARK, "second right line"},
        {319, 238, BEVEL_DARK, "bottom lines run to the right edge"},
        {2, 2, PANEL_GRAY, "face inside the bevel"},
        {317, 237, PANEL_GRAY, "face inside the bevel"},
        {80, 16, WHITE, "width box top left"},
        {136, 32, WHITE, "width box bottom right"},
        {79, 15, HIGHLIGHT_CYAN, "width frame top left"},
        {137, 33, HIGHLIGHT_CYAN, "width frame bottom right"},
        {137, 20, HIGHLIGHT_CYAN, "width frame right edge"},
        {78, 15, PANEL_GRAY, "outside the width frame"},
        {138, 33, PANEL_GRAY, "outside the width frame"},
        {79, 47, PANEL_GRAY, "height frame not drawn"},
        {80, 48, WHITE, "height box"},
        {136, 64, WHITE, "height box bottom right"},
        {80, 65, PANEL_GRAY, "below the height box"},
        {80, 80, WHITE, "ratio W box"},
        {136, 96, WHITE, "ratio W box"},
        {80, 112, WHITE, "ratio H box"},
        {136, 128, WHITE, "ratio H box"},
        {137, 129, PANEL_GRAY, "ratio H frame not drawn"},
        {80, 129, PANEL_GRAY, "below the ratio H box"},
    };
    for (const PixelCase& c : cases) {
        EXPECT_EQ(ScreenPixel(c.x, c.y), c.colour) << c.what << " (" << c.x << "," << c.y << ")";
    }
}

TEST_F(PanelTest, LabelsAndHelpAreBlackOnGray) {
    EXPECT_EQ(Cells(2, 2, 6, PANEL_GRAY), "Width:");
    EXPECT_EQ(Cells(4, 2, 7, PANEL_GRAY), "Height:");
    EXPECT_EQ(Cells(6, 2, 8, PANEL_GRAY), "Ratio W:");
    EXPECT_EQ(Cells(8, 2, 8, PANEL_GRAY), "Ratio H:");
    // 37 characters from column 2 end in column 38, whose last pixel is x 303; the probe at x 304,
    // y 184 is the first pixel beyond it, in the same text row.
    EXPECT_EQ(Cells(12, 2, 37, PANEL_GRAY), "Press Alt + Enter to return from full");
    EXPECT_EQ(Cells(13, 2, 12, PANEL_GRAY), "screen mode.");
    EXPECT_EQ(Cells(14, 2, 16, PANEL_GRAY), "Press Q to quit.");
    // The longest help line ends in column 38, clear of the bevel.
    EXPECT_EQ(ScreenPixel(38 * 8, 11 * 16 + 8), PANEL_GRAY);
}

TEST_F(PanelTest, CreditLineCarriesTheBarAndTheFace) {
    const std::string credit = Cells(11, 2, 28, PANEL_GRAY);
    EXPECT_EQ(credit.find('?'), std::string::npos) << credit;
    EXPECT_NE(credit.find('\xC4'), std::string::npos) << credit;
    EXPECT_EQ(credit.back(), '\x01');
    // The 28 characters read above end in column 29, so a blank here shows that the face closes
    // the line.
    EXPECT_EQ(Cells(11, 30, 1, PANEL_GRAY), " ");
}

TEST_F(PanelTest, ClearHighlightsLeavesEveryFrameGray) {
    ClearHighlights();
    for (int field = 1; field <= FIELD_COUNT; ++field) {
        const FieldLayout& f = FIELDS[field];
        // The four corners of the frame, then a point on its top edge and one on its left edge.
        // For Width these are (79,15), (137,33), (79,33), (137,15), (108,15) and (79,24).
        for (const auto& [x, y] : {std::pair{79, f.boxTop - 1}, std::pair{137, f.boxBottom + 1},
                                   std::pair{79, f.boxBottom + 1}, std::pair{137, f.boxTop - 1},
                                   std::pair{108, f.boxTop - 1}, std::pair{79, f.boxTop + 8}}) {
            EXPECT_EQ(ScreenPixel(x, y), PANEL_GRAY) << field << ": " << x << "," << y;
        }
    }
    EXPECT_EQ(ScreenPixel(80, 16), WHITE);  // the boxes stay as they were
}

TEST_F(PanelTest, DrawPanelAloneFramesNothingAndLeavesBlackOnWhite) {
    DrawPanel();
    // This pixel was cyan after start-up, so gray means that DrawPanel painted over the old frame.
    EXPECT_EQ(ScreenPixel(79, 15), PANEL_GRAY);
    // Column 11 of row 2 starts at x 80, y 16, the corner of the Width box. No colour is set
    // before printing, so the 8 reads back only with the colours DrawPanel left behind.
    Locate(2, 11);
    PrintText("8");
    EXPECT_EQ(Cells(2, 11, 1), "8");
}

}  // namespace
