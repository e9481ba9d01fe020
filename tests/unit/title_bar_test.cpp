#include "screen/title_bar.h"

#include <gtest/gtest.h>

namespace {

constexpr int WIDTH = 320;

TEST(TitleBar, TheCloseButtonIsTheSquareAtTheRightEnd) {
    struct PointCase {
        int x;
        int y;
        TitleBarPart part;
    };
    for (const PointCase c : {PointCase{0, 0, TitleBarPart::Title},
                              PointCase{WIDTH - TITLE_BAR_CLOSE_WIDTH - 1, 10, TitleBarPart::Title},
                              PointCase{WIDTH - TITLE_BAR_CLOSE_WIDTH, 0, TitleBarPart::Close},
                              PointCase{WIDTH - 1, TITLE_BAR_HEIGHT - 1, TitleBarPart::Close},
                              PointCase{WIDTH, 10, TitleBarPart::Outside},
                              PointCase{10, TITLE_BAR_HEIGHT, TitleBarPart::Outside},
                              PointCase{-1, 10, TitleBarPart::Outside}}) {
        EXPECT_EQ(TitleBarPartAt(WIDTH, c.x, c.y), c.part) << c.x << ", " << c.y;
    }
}

// The typographic apostrophe, which code page 437 lacks, is drawn rather
// than dropped, and not as the straight one.
TEST(TitleBar, DrawsTheApostropheCodePage437Lacks) {
    Raster curly;
    Raster dropped;
    Raster straight;
    DrawTitleBar(curly, WIDTH, "a\u2019b", true);
    DrawTitleBar(dropped, WIDTH, "ab", true);
    DrawTitleBar(straight, WIDTH, "a'b", true);
    EXPECT_NE(curly.pixels, dropped.pixels);
    EXPECT_NE(curly.pixels, straight.pixels);
}

}  // namespace
