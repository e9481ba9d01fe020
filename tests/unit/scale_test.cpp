// The factor a desktop's density asks for, as each window system reads it:
// X11's Xft.dpi and Windows' monitor dots per inch.
#include <gtest/gtest.h>

#include "screen/screen.h"

namespace {

TEST(ScaleForDpi, WholeMultiplesOfNinetySixWithinTheRange) {
    const struct {
        double dpi;
        int scale;
    } cases[] = {
        {0, 1},   {72, 1},  {96, 1},  {120, 1}, {144, 1}, {191.9, 1}, {192, 2},
        {240, 2}, {288, 3}, {384, 4}, {768, 8}, {960, 8}, {1e12, 8},  {-96, 1},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(ScaleForDpi(row.dpi), row.scale) << row.dpi;
    }
}

}  // namespace
