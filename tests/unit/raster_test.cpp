#include "screen/raster.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace {

constexpr uint32_t INK = 0x123456;

using Points = std::set<std::pair<int, int>>;

Points Inked(const Raster& raster) {
    Points points;
    for (int y = 0; y < raster.height; ++y) {
        for (int x = 0; x < raster.width; ++x) {
            if (PixelAt(raster, x, y) == INK) {
                points.insert({x, y});
            }
        }
    }
    return points;
}

Points Draw(int x1, int y1, int x2, int y2, LineKind kind, int width = 12, int height = 8) {
    Raster raster;
    ResizeRaster(raster, width, height, 0);
    DrawLineOn(raster, x1, y1, x2, y2, INK, kind);
    return Inked(raster);
}

TEST(DrawLine, KindsIncludeBothEndsAndCorners) {
    EXPECT_EQ(Draw(2, 3, 5, 3, LineKind::Line), (Points{{2, 3}, {3, 3}, {4, 3}, {5, 3}}));
    EXPECT_EQ(Draw(4, 1, 4, 3, LineKind::Line), (Points{{4, 1}, {4, 2}, {4, 3}}));
    EXPECT_EQ(Draw(3, 3, 3, 3, LineKind::Line), (Points{{3, 3}}));
    EXPECT_EQ(Draw(1, 1, 3, 3, LineKind::Line), (Points{{1, 1}, {2, 2}, {3, 3}}));
    EXPECT_EQ(Draw(3, 2, 1, 1, LineKind::BoxOutline),
              (Points{{1, 1}, {2, 1}, {3, 1}, {1, 2}, {2, 2}, {3, 2}}));
    EXPECT_EQ(Draw(1, 1, 4, 4, LineKind::BoxOutline).size(), 12u);
    EXPECT_EQ(Draw(1, 1, 4, 4, LineKind::BoxOutline).count({2, 2}), 0u);
    EXPECT_EQ(Draw(4, 4, 1, 1, LineKind::FilledBox).size(), 16u);
}

TEST(DrawLine, SlantedLinesAreContinuousAndSymmetric) {
    EXPECT_EQ(Draw(0, 0, 2, 1, LineKind::Line), Draw(2, 1, 0, 0, LineKind::Line));  // a tie
    const Points forward = Draw(0, 0, 11, 4, LineKind::Line);
    EXPECT_EQ(forward, Draw(11, 4, 0, 0, LineKind::Line));
    EXPECT_EQ(forward.size(), 12u);  // one pixel per column
    for (int x = 0; x <= 11; ++x) {
        int count = 0;
        for (const auto& point : forward) {
            count += point.first == x;
        }
        EXPECT_EQ(count, 1) << x;
    }
}

TEST(DrawLine, ClipsToTheRaster) {
    EXPECT_EQ(Draw(-5, 2, 2, 2, LineKind::Line), (Points{{0, 2}, {1, 2}, {2, 2}}));
    EXPECT_EQ(Draw(-3, -3, 20, 20, LineKind::FilledBox).size(), 12u * 8u);
    EXPECT_EQ(Draw(-3, -3, 20, 20, LineKind::BoxOutline).size(), 0u);
    EXPECT_TRUE(Draw(20, 0, 30, 5, LineKind::Line).empty());
    // The visible part of a line that starts far away is where the whole
    // line would put it.
    EXPECT_EQ(Draw(-1000000, -1000000, 3, 3, LineKind::Line),
              (Points{{0, 0}, {1, 1}, {2, 2}, {3, 3}}));
    EXPECT_EQ(Draw(-2147483647, 0, 2147483647, 0, LineKind::Line).size(), 12u);
}

struct Area {
    int left;
    int top;
    int right;
    int bottom;
    bool operator==(const Area& other) const {
        return left == other.left && top == other.top && right == other.right &&
               bottom == other.bottom;
    }
};

Area ChangedArea(const Raster& raster) {
    return {raster.changedLeft, raster.changedTop, raster.changedRight, raster.changedBottom};
}

TEST(DrawLine, ReportsChangeOnlyForNewValuesAndTheAreaTheyLieIn) {
    Raster raster;
    ResizeRaster(raster, 8, 8, 0);
    raster.changed = false;
    DrawLineOn(raster, 0, 0, 7, 7, 0, LineKind::FilledBox);
    EXPECT_FALSE(raster.changed);
    DrawLineOn(raster, 2, 2, 2, 2, INK, LineKind::FilledBox);
    EXPECT_TRUE(raster.changed);
    EXPECT_TRUE(ChangedArea(raster) == (Area{2, 2, 2, 2}));
    DrawLineOn(raster, 0, 0, 7, 0, 0, LineKind::Line);  // unchanged pixels
    DrawLineOn(raster, 1, 1, 1, 3, INK, LineKind::Line);
    EXPECT_TRUE(ChangedArea(raster) == (Area{1, 1, 2, 3}));
    DrawLineOn(raster, 0, 5, 6, 5, INK, LineKind::FilledBox);  // a fill from its first new pixel
    EXPECT_TRUE(ChangedArea(raster) == (Area{0, 1, 6, 5}));
    raster.changed = false;
    uint8_t rows[16] = {};
    DrawCell(raster, 4, 6, rows, INK, 0x123);                // partly off the raster
    EXPECT_TRUE(ChangedArea(raster) == (Area{4, 6, 7, 7}));  // a new round starts afresh
}

TEST(DrawCell, PaintsEveryPixelOfTheCell) {
    Raster raster;
    ResizeRaster(raster, 16, 16, 0x777777);
    uint8_t rows[16] = {};
    rows[0] = 0x81;
    DrawCell(raster, 4, 0, rows, INK, 0xFFFFFF);
    EXPECT_EQ(PixelAt(raster, 4, 0), INK);
    EXPECT_EQ(PixelAt(raster, 11, 0), INK);
    EXPECT_EQ(PixelAt(raster, 5, 0), 0xFFFFFFu);
    EXPECT_EQ(PixelAt(raster, 11, 15), 0xFFFFFFu);
    EXPECT_EQ(PixelAt(raster, 3, 0), 0x777777u);
    EXPECT_EQ(PixelAt(raster, 12, 0), 0x777777u);
    DrawCell(raster, 12, 10, rows, INK, 0xFFFFFF);  // partly off the raster
    EXPECT_EQ(PixelAt(raster, 12, 10), INK);
}

uint32_t Marked(uint32_t rgb) {
    return rgb | 0xFF000000u;
}

// Blocks of columns and rows, as the backends ask for them: squares, and
// columns alone where the server repeats the rows.
struct Factors {
    int across;
    int down;
};
constexpr Factors FACTORS[] = {{3, 3}, {3, 1}, {1, 1}, {1, 2}};

// Each picture pixel of the area becomes a block of the factors in a
// destination with rows wider than the picture, converted; nothing outside
// the area's blocks is written.
TEST(Presenting, ScalesAnAreaIntoADestinationWithItsOwnStride) {
    Raster picture;
    ResizeRaster(picture, 4, 3, 0);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            picture.pixels[static_cast<size_t>(y) * 4 + x] = static_cast<uint32_t>(y * 16 + x + 1);
        }
    }
    for (const Factors& factors : FACTORS) {
        SCOPED_TRACE(testing::Message() << factors.across << " by " << factors.down);
        const size_t stride = 4 * factors.across + 5;
        const size_t offset = 2 * stride + 1;  // where picture pixel (0, 0) goes
        constexpr uint32_t UNTOUCHED = 0xDEAD;
        std::vector<uint32_t> destination(offset + (3 * factors.down + 2) * stride, UNTOUCHED);
        ScalePictureArea(picture, 1, 1, 2, 2, factors.across, factors.down,
                         destination.data() + offset, stride, Marked);
        for (size_t at = 0; at < destination.size(); ++at) {
            const bool afterOffset = at >= offset;
            const int row = afterOffset ? static_cast<int>((at - offset) / stride) : -1;
            const int column = afterOffset ? static_cast<int>((at - offset) % stride) : -1;
            const int x = column / factors.across;
            const int y = row / factors.down;
            const bool inArea =
                afterOffset && column < 4 * factors.across && x >= 1 && x <= 2 && y >= 1 && y <= 2;
            const uint32_t expected =
                inArea ? Marked(picture.pixels[static_cast<size_t>(y) * 4 + x]) : UNTOUCHED;
            ASSERT_EQ(destination[at], expected) << "row " << row << " column " << column;
        }
    }
}

// A repaint in the old colours marks the raster changed but presents
// nothing; a real change, even in the last row and column of the area, or a
// surface that lost its picture, does. What the surface shows is read where
// ScalePictureArea drew it, at its factors and stride.
TEST(Presenting, OnlyWhatDiffersFromTheSurfaceOrWhereItLostItsPicture) {
    for (const Factors& factors : FACTORS) {
        SCOPED_TRACE(testing::Message() << factors.across << " by " << factors.down);
        Raster picture;
        ResizeRaster(picture, 5, 4, 0);
        const size_t stride = 5 * factors.across + 3;
        std::vector<uint32_t> surface(stride * 4 * factors.down, 0);
        ScalePictureArea(picture, 0, 0, 4, 3, factors.across, factors.down, surface.data(), stride,
                         Marked);
        const auto needsPresenting = [&](const uint32_t* shown) {
            return PictureNeedsPresenting(picture, shown, stride, factors.across, factors.down,
                                          Marked);
        };
        picture.changed = false;
        EXPECT_FALSE(needsPresenting(surface.data()));
        EXPECT_TRUE(needsPresenting(nullptr)) << "a surface that lost its picture";
        DrawLineOn(picture, 1, 1, 3, 2, INK, LineKind::FilledBox);
        DrawLineOn(picture, 1, 1, 3, 2, 0, LineKind::FilledBox);  // back as presented
        EXPECT_TRUE(picture.changed);
        EXPECT_FALSE(needsPresenting(surface.data()));
        DrawLineOn(picture, 3, 2, 3, 2, INK, LineKind::Line);
        EXPECT_TRUE(needsPresenting(surface.data()));
        ScalePictureArea(picture, 1, 1, 3, 2, factors.across, factors.down, surface.data(), stride,
                         Marked);
        EXPECT_FALSE(needsPresenting(surface.data()));
    }
}

}  // namespace
