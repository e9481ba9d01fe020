/*
 * Checks the geometry of showing a 320 by 240 picture on a surface of another size: its position
 * and factor, the picture pixel under a surface point, and the surface rectangle that a range of
 * picture pixels covers. The placement PlacePicture returns is what the other two functions work
 * from. The point test obtains it that way, while the area test writes it out as left, top and
 * factor, so its cases do not depend on PlacePicture.
 */
#include "screen/placement.h"

#include <gtest/gtest.h>

namespace {

constexpr int WIDTH = 320;
constexpr int HEIGHT = 240;

struct PlacementCase {
    int surfaceWidth;
    int surfaceHeight;
    int left;
    int top;
    int scale;
};

TEST(PlacePicture, CentresAtTheLargestWholeFactorAndKeepsTheTopLeftOfASmallerSurface) {
    // The factor is the smaller of the two whole quotients, but at least 1: 1366x768 gives 4 and
    // 3, so 3, and the 960x720 picture leaves margins of 406 / 2 = 203 and 48 / 2 = 24. At 639x480
    // the margin of 319 halves to 159. An axis shorter than the picture gets offset 0 while the
    // other is still centred, as 400x100 shows with 40 and 0.
    const PlacementCase cases[] = {
        {320, 240, 0, 0, 1},      {640, 480, 0, 0, 2},     {639, 480, 159, 120, 1},
        {1024, 768, 32, 24, 3},   {1366, 768, 203, 24, 3},  // odd margins round down
        {1920, 1080, 320, 60, 4},                           // 16:9
        {1920, 1200, 160, 0, 5},                            // 16:10
        {2560, 1080, 640, 60, 4},                           // 21:9
        {1080, 1920, 60, 600, 3},                           // portrait
        {3840, 2160, 480, 0, 9},  {319, 240, 0, 0, 1},     {320, 239, 0, 0, 1},
        {200, 150, 0, 0, 1},      {400, 100, 40, 0, 1},    // too low only: centred across
        {1000, 239, 340, 0, 1},   {100, 1000, 0, 380, 1},  // too narrow only: centred down
        {1, 1, 0, 0, 1},          {0, 0, 0, 0, 1},
    };
    for (const PlacementCase& c : cases) {
        const Placement placement = PlacePicture(c.surfaceWidth, c.surfaceHeight, WIDTH, HEIGHT);
        EXPECT_EQ(placement.left, c.left) << c.surfaceWidth << "x" << c.surfaceHeight;
        EXPECT_EQ(placement.top, c.top) << c.surfaceWidth << "x" << c.surfaceHeight;
        EXPECT_EQ(placement.scale, c.scale) << c.surfaceWidth << "x" << c.surfaceHeight;
    }
}

TEST(PicturePoint, MapsSurfacePointsBackAndNothingBesideThePicture) {
    // No picture pixel is -1, so a call that returned true without setting x and y would be
    // noticed.
    int x = -1;
    int y = -1;
    const Placement centred = PlacePicture(1024, 768, WIDTH, HEIGHT);
    EXPECT_TRUE(PicturePoint(centred, WIDTH, HEIGHT, 32, 24, x, y));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    // At factor 3 the picture is 960 by 720, so 959 and 719 are its last offsets; 959 / 3 = 319
    // and 719 / 3 = 239.
    EXPECT_TRUE(PicturePoint(centred, WIDTH, HEIGHT, 32 + 959, 24 + 719, x, y));
    EXPECT_EQ(x, 319);
    EXPECT_EQ(y, 239);
    EXPECT_FALSE(PicturePoint(centred, WIDTH, HEIGHT, 31, 100, x, y));
    EXPECT_FALSE(PicturePoint(centred, WIDTH, HEIGHT, 32 + 960, 100, x, y));
    EXPECT_FALSE(PicturePoint(centred, WIDTH, HEIGHT, 100, 24 + 720, x, y));
    // Offset 0 and factor 1 map each point to itself; the rest of the picture is cut off at the
    // right and bottom.
    const Placement small = PlacePicture(200, 150, WIDTH, HEIGHT);
    EXPECT_TRUE(PicturePoint(small, WIDTH, HEIGHT, 199, 149, x, y));
    EXPECT_EQ(x, 199);
    EXPECT_EQ(y, 149);
}

struct AreaCase {
    const char* what;
    Placement placement;
    int surfaceWidth;
    int surfaceHeight;
    int left, top, right, bottom;  // picture pixels, inclusive
    // Given as a corner and a size, unlike the inclusive picture range: pixels 5 to 5 have width
    // 1.
    SurfaceArea covered;
};

TEST(CoveredArea, IsTheScaledAreaClippedToTheSurface) {
    // Column 1 at factor 3 with margin 32 starts at 32 + 1 * 3 = 35 and is 3 wide. On a 200x150
    // surface, pixels from (100,100) on keep 100 by 50. An area wholly outside becomes all zeros,
    // not a negative size or a corner beyond the edge.
    const AreaCase cases[] = {
        {"the whole picture", {0, 0, 1}, 320, 240, 0, 0, 319, 239, {0, 0, 320, 240}},
        {"one pixel", {0, 0, 1}, 320, 240, 5, 7, 5, 7, {5, 7, 1, 1}},
        {"one row at factor 2", {0, 0, 2}, 640, 480, 0, 5, 319, 5, {0, 10, 640, 2}},
        {"one column in a margin", {32, 24, 3}, 1024, 768, 1, 0, 1, 239, {35, 24, 3, 720}},
        {"last row and column", {32, 24, 3}, 1024, 768, 319, 239, 319, 239, {989, 741, 3, 3}},
        {"narrower surface", {0, 0, 1}, 319, 240, 0, 0, 319, 239, {0, 0, 319, 240}},
        {"lower surface", {0, 0, 1}, 320, 239, 0, 0, 319, 239, {0, 0, 320, 239}},
        {"both smaller", {0, 0, 1}, 200, 150, 100, 100, 319, 239, {100, 100, 100, 50}},
        {"across, too low", {40, 0, 1}, 400, 100, 0, 0, 319, 239, {40, 0, 320, 100}},
        {"wholly below", {0, 0, 1}, 200, 150, 0, 150, 319, 239, {0, 0, 0, 0}},
        {"wholly right", {0, 0, 1}, 200, 150, 200, 0, 319, 239, {0, 0, 0, 0}},
        {"one-pixel surface", {0, 0, 1}, 1, 1, 0, 0, 319, 239, {0, 0, 1, 1}},
        {"empty surface", {0, 0, 1}, 0, 0, 0, 0, 319, 239, {0, 0, 0, 0}},
    };
    for (const AreaCase& c : cases) {
        const SurfaceArea area = CoveredArea(c.placement, c.surfaceWidth, c.surfaceHeight, c.left,
                                             c.top, c.right, c.bottom);
        EXPECT_EQ(area.left, c.covered.left) << c.what;
        EXPECT_EQ(area.top, c.covered.top) << c.what;
        EXPECT_EQ(area.width, c.covered.width) << c.what;
        EXPECT_EQ(area.height, c.covered.height) << c.what;
    }
}

}  // namespace
