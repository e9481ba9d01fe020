#include "screen/scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

constexpr int DESKTOP_DPI = 96;
constexpr double SCALE_DENOMINATOR = 120;  // of a Wayland fractional scale

// What each window system hands over: X11 Xft.dpi, a Wayland compositor's
// fractional scale in 120ths and an output's whole scale, all to the nearest
// whole factor with halves up.
TEST(NearestWholeScale, RoundsHalvesUpWithinTheFactorsOffered) {
    struct Case {
        const char* what;
        double scale;
        int factor;
    };
    const Case cases[] = {
        {"Xft.dpi 96", 96.0 / DESKTOP_DPI, 1},
        {"Xft.dpi 120 (1.25)", 120.0 / DESKTOP_DPI, 1},
        {"Xft.dpi 143", 143.0 / DESKTOP_DPI, 1},
        {"Xft.dpi 144 (1.5)", 144.0 / DESKTOP_DPI, 2},
        {"Xft.dpi 168 (1.75)", 168.0 / DESKTOP_DPI, 2},
        {"Xft.dpi 192", 192.0 / DESKTOP_DPI, 2},
        {"Xft.dpi 240 (2.5)", 240.0 / DESKTOP_DPI, 3},
        {"Xft.dpi 287", 287.0 / DESKTOP_DPI, 3},
        {"Xft.dpi 0", 0.0, 1},
        {"Xft.dpi 48", 48.0 / DESKTOP_DPI, 1},
        {"Xft.dpi 1000", 1000.0 / DESKTOP_DPI, 8},
        {"Xft.dpi 1e300", 1e300 / DESKTOP_DPI, 8},
        {"Xft.dpi -96", -1.0, 1},
        {"120ths 120", 120 / SCALE_DENOMINATOR, 1},
        {"120ths 150 (1.25)", 150 / SCALE_DENOMINATOR, 1},
        {"120ths 179", 179 / SCALE_DENOMINATOR, 1},
        {"120ths 180 (1.5)", 180 / SCALE_DENOMINATOR, 2},
        {"120ths 210 (1.75)", 210 / SCALE_DENOMINATOR, 2},
        {"120ths 270 (2.25)", 270 / SCALE_DENOMINATOR, 2},
        {"120ths 300 (2.5)", 300 / SCALE_DENOMINATOR, 3},
        {"120ths 1020 (8.5)", 1020 / SCALE_DENOMINATOR, 8},
        {"output 1", 1, 1},
        {"output 2", 2, 2},
        {"output 8", 8, 8},
        {"not a number", std::nan(""), 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NearestWholeScale(c.scale), c.factor) << c.what;
    }
}

// GDK_SCALE as the user wrote it; 0 passes it over for the next source.
TEST(ParseDesktopScale, TakesDecimalsThatRoundToAFactorOffered) {
    struct Case {
        const char* text;
        int factor;
    };
    const Case cases[] = {
        {"1", 1},   {"2", 2},    {"8", 8},    {"1.5", 2},   {"1.25", 1}, {"1.75", 2},
        {"2.5", 3}, {"0.5", 1},  {"8.49", 8}, {"02", 2},    {"9", 0},    {"8.5", 0},
        {"0.4", 0}, {"0", 0},    {"", 0},     {"x", 0},     {".", 0},    {"1.5x", 0},
        {" 2", 0},  {"-1.5", 0}, {"1e1", 0},  {"1.2.3", 0}, {"inf", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseDesktopScale(c.text), c.factor) << '"' << c.text << '"';
    }
}

}  // namespace
