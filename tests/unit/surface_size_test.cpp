#include "screen/surface_size.h"

#include <gtest/gtest.h>

namespace {

constexpr int WIDTH = 320;
constexpr int HEIGHT = 240;

struct SizeCase {
    const char* what;
    int userScale;
    int outputScale;
    int scale120;
    int fullScreenWidth;
    int fullScreenHeight;
    // what comes of it
    int surfaceWidth;
    int surfaceHeight;
    int bufferWidth;
    int bufferHeight;
    int bufferScale;
    int factor;
    int left;
    int top;
};

// The output's own pixels.
struct Output {
    int width = 0;
    int height = 0;
};

void ExpectSize(const SizeCase& c, const Output& output = {}) {
    SurfaceScales scales;
    scales.outputWidth = output.width;
    scales.outputHeight = output.height;
    scales.pictureWidth = WIDTH;
    scales.pictureHeight = HEIGHT;
    scales.userScale = c.userScale;
    scales.outputScale = c.outputScale;
    scales.scale120 = c.scale120;
    scales.fullScreenWidth = c.fullScreenWidth;
    scales.fullScreenHeight = c.fullScreenHeight;
    const SurfaceSize size = SizeSurface(scales);
    EXPECT_EQ(size.surfaceWidth, c.surfaceWidth) << c.what;
    EXPECT_EQ(size.surfaceHeight, c.surfaceHeight) << c.what;
    EXPECT_EQ(size.bufferWidth, c.bufferWidth) << c.what;
    EXPECT_EQ(size.bufferHeight, c.bufferHeight) << c.what;
    EXPECT_EQ(size.bufferScale, c.bufferScale) << c.what;
    EXPECT_EQ(size.placement.scale, c.factor) << c.what;
    EXPECT_EQ(size.placement.left, c.left) << c.what;
    EXPECT_EQ(size.placement.top, c.top) << c.what;
}

// The desktop's fractional scale to the nearest whole factor for the
// picture, halves up; the surface as large as the screen shows that picture,
// rounded up, and its buffer the pixels that covers, rounded to the nearest.
TEST(SizeSurface, FractionalScalesGiveTheNearestWholeFactorAndTheViewportTheRest) {
    const SizeCase cases[] = {
        {"1.0", 0, 1, 120, 0, 0, 320, 240, 320, 240, 1, 1, 0, 0},
        {"1.25", 0, 1, 150, 0, 0, 256, 192, 320, 240, 1, 1, 0, 0},
        {"1.5", 0, 1, 180, 0, 0, 427, 320, 641, 480, 1, 2, 0, 0},
        {"1.75", 0, 1, 210, 0, 0, 366, 275, 641, 481, 1, 2, 0, 0},
        {"2.0", 0, 1, 240, 0, 0, 320, 240, 640, 480, 1, 2, 0, 0},
        {"2.25", 0, 1, 270, 0, 0, 285, 214, 641, 482, 1, 2, 0, 1},
        {"2.5", 0, 1, 300, 0, 0, 384, 288, 960, 720, 1, 3, 0, 0},
        {"3.0", 0, 1, 360, 0, 0, 320, 240, 960, 720, 1, 3, 0, 0},
        {"1.5, the user's 1", 1, 1, 180, 0, 0, 214, 160, 321, 240, 1, 1, 0, 0},
        // full screen: 1920x1080 at 1.5, 2560x1440 at 1.25
        {"1.5 full screen", 0, 1, 180, 1280, 720, 1280, 720, 1920, 1080, 1, 4, 320, 60},
        {"1.25 full screen", 0, 1, 150, 2048, 1152, 2048, 1152, 2560, 1440, 1, 6, 320, 0},
    };
    for (const SizeCase& c : cases) {
        ExpectSize(c);
    }
}

// Whole output scales set the buffer scale where it divides the picture;
// full screen centres the picture, at the largest factor that fits, in a
// buffer that covers the output.
TEST(SizeSurface, OutputScalesAndFullScreenCentreThePictureOnTheOutput) {
    const SizeCase cases[] = {
        {"scale 1", 0, 1, 0, 0, 0, 320, 240, 320, 240, 1, 1, 0, 0},
        {"scale 2", 0, 2, 0, 0, 0, 320, 240, 640, 480, 2, 2, 0, 0},
        {"scale 3", 0, 3, 0, 0, 0, 320, 240, 960, 720, 3, 3, 0, 0},
        {"the user's 4", 4, 1, 0, 0, 0, 1280, 960, 1280, 960, 1, 4, 0, 0},
        {"the user's 3 at 2", 3, 2, 0, 0, 0, 480, 360, 960, 720, 2, 3, 0, 0},
        {"the user's 1 at 3: a column beside", 1, 3, 0, 0, 0, 107, 80, 321, 240, 3, 1, 0, 0},
        {"the user's 2 at 3: centred", 2, 3, 0, 0, 0, 214, 160, 642, 480, 3, 2, 1, 0},
        {"the user's 4 at 3", 4, 3, 0, 0, 0, 427, 320, 1281, 960, 3, 4, 0, 0},
        {"1280x1024", 0, 1, 0, 1280, 1024, 1280, 1024, 1280, 1024, 1, 4, 0, 32},
        {"1280x1024 at 2", 0, 2, 0, 640, 512, 640, 512, 1280, 1024, 2, 4, 0, 32},
        {"1920x1080", 0, 1, 0, 1920, 1080, 1920, 1080, 1920, 1080, 1, 4, 320, 60},
        {"3840x2160", 0, 1, 0, 3840, 2160, 3840, 2160, 3840, 2160, 1, 9, 480, 0},
        {"3840x2160 at 2", 0, 2, 0, 1920, 1080, 1920, 1080, 3840, 2160, 2, 9, 480, 0},
        {"the user's factor gives way", 2, 1, 0, 1280, 1024, 1280, 1024, 1280, 1024, 1, 4, 0, 32},
        {"1602x1200 at 3: a column of bar", 0, 3, 0, 534, 400, 534, 400, 1602, 1200, 3, 5, 1, 0},
        {"smaller than the picture", 0, 1, 0, 200, 150, 200, 150, 200, 150, 1, 1, 0, 0},
    };
    for (const SizeCase& c : cases) {
        ExpectSize(c);
    }
}

// Where the output scale does not divide the output's pixels, the configured
// size leaves some of them out; the output's mode gives them back, but only
// where the configured size is the output's, rounded down. The buffer is the
// output's, the picture centred in it.
TEST(SizeSurface, FullScreenTakesTheOutputsOwnPixels) {
    struct Case {
        Output output;
        SizeCase size;
    };
    const Case cases[] = {
        {{1280, 1024},
         {"1280x1024 at 3: 4 fits", 0, 3, 0, 426, 341, 427, 342, 1281, 1026, 3, 4, 0, 33}},
        {{},
         {"1280x1024 at 3, mode unknown", 0, 3, 0, 426, 341, 426, 341, 1278, 1023, 3, 3, 159, 151}},
        {{1920, 1080},
         {"less than the output configured", 0, 1, 0, 640, 512, 640, 512, 640, 512, 1, 2, 0, 16}},
        {{1280, 720},
         {"1280x720: bars beside", 0, 1, 0, 1280, 720, 1280, 720, 1280, 720, 1, 3, 160, 0}},
        {{1280, 1024}, {"windowed", 0, 1, 0, 0, 0, 320, 240, 320, 240, 1, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        ExpectSize(c.size, c.output);
    }
}

}  // namespace

namespace {

// The title bar above the picture: the picture's factor in output pixels,
// rounded up to whole surface units at the output's scale and mapped by the
// fractional scale like the picture; none in full screen.
TEST(SizeSurface, TitleBarRowsFollowThePicturesFactor) {
    struct BarCase {
        const char* what;
        int userScale;
        int outputScale;
        int scale120;
        int fullScreenWidth;
        int surfaceHeight;
        int bufferHeight;
    };
    for (const BarCase c :
         {BarCase{"scale 1", 0, 1, 0, 0, 20, 20}, BarCase{"output scale 2", 0, 2, 0, 0, 20, 40},
          BarCase{"factor 2 at output scale 3", 2, 3, 0, 0, 14, 42},
          BarCase{"fractional 1.5", 0, 1, 180, 0, 27, 41},
          BarCase{"full screen", 0, 1, 0, 1280, 0, 0}}) {
        SurfaceScales scales;
        scales.pictureWidth = WIDTH;
        scales.pictureHeight = HEIGHT;
        scales.userScale = c.userScale;
        scales.outputScale = c.outputScale;
        scales.scale120 = c.scale120;
        scales.fullScreenWidth = c.fullScreenWidth;
        scales.fullScreenHeight = c.fullScreenWidth > 0 ? 1024 : 0;
        scales.titleBarHeight = 20;
        const SurfaceSize size = SizeSurface(scales);
        EXPECT_EQ(size.titleBarSurfaceHeight, c.surfaceHeight) << c.what;
        EXPECT_EQ(size.titleBarBufferHeight, c.bufferHeight) << c.what;
    }
}

}  // namespace
