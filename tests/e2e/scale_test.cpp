// The window enlarged by a whole factor for dense screens: where the factor
// comes from, what it does to the picture and the mouse, and the values the
// option refuses.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "panel_view.h"
#include "x_session.h"

namespace {

// The tests expect factor 2 from this line: 192 / 96 = 2, with 96 dpi standing for factor 1.
const char* const DPI_192 = "Xft.dpi:\t192\n";

// Each pixel of `picture` as a square of factor by factor pixels.
Picture Enlarged(const Picture& picture, int factor) {
    Picture large;
    large.width = picture.width * factor;
    large.height = picture.height * factor;
    for (int y = 0; y < large.height; ++y) {
        for (int x = 0; x < large.width; ++x) {
            // Pixels are appended, so rows must be the outer loop to keep the buffer row by row.
            // Whole-number division repeats each source pixel: at factor 2, columns 638 and 639
            // both read source column 319.
            large.pixels.push_back(picture.At(x / factor, y / factor));
        }
    }
    return large;
}

// The program's first whole screen at scale 1.
::testing::AssertionResult CaptureUnscaled(Picture& picture) {
    XSession session;
    ::testing::AssertionResult launched = session.Launch();
    if (!launched) {
        // Hands the launch failure on as it is, so the caller's assertion prints its reason.
        return launched;
    }
    // The "1" in the Height box is the sign that the first screen is drawn; a capture taken
    // earlier could hold an unfinished one. On failure `picture` stays as the caller passed it.
    if (!EventuallyShows(session, HEIGHT_BOX, "1")) {
        return ::testing::AssertionFailure() << "the first screen at scale 1 is not drawn";
    }
    picture = session.Capture();
    return ::testing::AssertionSuccess();
}

TEST(Scale, DesktopAt192DpiShowsEachPicturePixelAsASquareOfTwo) {
    Picture unscaled;
    ASSERT_TRUE(CaptureUnscaled(unscaled));
    // The expected picture comes from a live run at scale 1, not from a stored image, so a change
    // to the panel's look needs no change here.
    const Picture expected = Enlarged(unscaled, 2);

    XSession session;
    SessionOptions options;
    options.resources = DPI_192;
    ASSERT_TRUE(session.Launch(options));
    const Rectangle client = session.ClientGeometry();
    EXPECT_EQ(client.width, 640);
    EXPECT_EQ(client.height, 480);
    EXPECT_TRUE(WaitFor([&] { return session.Capture() == expected; }));
    // One bound from each axis: the size hints must follow the enlarged size, not 320x240.
    EXPECT_EQ(session.NormalHints().minWidth, 640);
    EXPECT_EQ(session.NormalHints().maxHeight, 480);
}

// The calculator sees picture pixels: window point (200, 48) is picture
// point (100, 24), inside the Width box; at scale 1 it is beside the boxes.
TEST(Scale, ClicksAreReadInPicturePixels) {
    XSession session;
    SessionOptions options;
    options.resources = DPI_192;
    ASSERT_TRUE(session.Launch(options));
    // Keys go to the Width box at the start, so the Height box is selected first; otherwise the
    // last check could hold without the second click having done anything.
    session.Click(2 * BOX_X, 2 * HEIGHT_BOX.y);
    EXPECT_TRUE(WaitFor([&] { return session.PixelAt(2 * FRAME_LEFT, 2 * 47) == HIGHLIGHT_CYAN; }))
        << "the Height box is not selected";
    session.Click(200, 48);
    EXPECT_TRUE(WaitFor([&] {
        // Both boxes are checked, so the highlight must have moved, not merely appeared a second
        // time. Picture rows 15 and 47 are window rows 30 and 94.
        return session.PixelAt(2 * FRAME_LEFT, 2 * 15) == HIGHLIGHT_CYAN &&
               session.PixelAt(2 * FRAME_LEFT, 2 * 47) == PANEL_GRAY;
    })) << "the Width box is not selected";
}

// Full screen uses the largest whole factor that fits whatever the window's
// own, and gives the enlarged window back.
TEST(Scale, FullScreenIsTheSameAtEveryScale) {
    // Declared outside the block because it must outlive the first session, which ends before the
    // second is launched.
    Picture unscaledFullScreen;
    {
        XSession session;
        ASSERT_TRUE(session.Launch());
        ASSERT_TRUE(EventuallyShows(session, HEIGHT_BOX, "1"));
        session.PressKey(XK_Return, {XK_Alt_L});
        ASSERT_TRUE(WaitFor([&] { return session.IsFullScreen(); }))
            << "no full screen at scale 1: " << session.ClientGeometry();
        // The frame drawn before the switch may still show for a pass.
        ASSERT_TRUE(WaitFor([&] {
            const Picture first = session.Capture();
            // Two equal captures in a row mean the screen has settled. Empty ones would be equal
            // too, so they are ruled out first, before the centre is read. On a 1024x768 screen
            // the centre is (512, 384), which a 320x240 picture still in the top left corner would
            // not reach.
            return !first.pixels.empty() && first == session.Capture() &&
                   first.At(first.width / 2, first.height / 2) == PANEL_GRAY;
        }));
        unscaledFullScreen = session.Capture();
    }
    XSession session;
    SessionOptions options;
    options.resources = DPI_192;
    ASSERT_TRUE(session.Launch(options));
    // Taken before the switch, so the way back is compared with the window as it really was.
    const Rectangle window = session.ClientGeometry();
    session.PressKey(XK_Return, {XK_Alt_L});
    EXPECT_TRUE(WaitFor([&] { return session.Capture() == unscaledFullScreen; }))
        << "full screen at scale 2 differs from full screen at scale 1";
    session.PressKey(XK_Return, {XK_Alt_L});
    EXPECT_TRUE(WaitFor([&] { return session.ClientGeometry() == window; }))
        << "was " << window << ", is " << session.ClientGeometry();
}

struct SourceCase {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    const char* resources;
    // Multiplies 320x240 to give the expected client size.
    int factor;
    // A complaint does not stop the program: such a case still expects a window and exit status 0.
    bool complains;  // one line on standard error
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of its
// type; a failure then prints the case's name instead of its raw bytes.
void PrintTo(const SourceCase& source, std::ostream* stream) {
    *stream << source.name;
}

class ScaleSourceTest : public ::testing::TestWithParam<SourceCase> {};

TEST_P(ScaleSourceTest, GivesTheWindowItsFactor) {
    const SourceCase& source = GetParam();
    XSession session;
    SessionOptions options;
    options.arguments = source.arguments;
    options.environment = source.environment;
    options.resources = source.resources;
    ASSERT_TRUE(session.Launch(options));
    const Rectangle client = session.ClientGeometry();
    EXPECT_EQ(client.width, 320 * source.factor);
    EXPECT_EQ(client.height, 240 * source.factor);
    // The program is ended before its output is read, so a line written late, even while closing,
    // still counts.
    session.RequestClose();
    EXPECT_EQ(session.WaitForExit(), 0);
    const std::string output = session.ProgramOutput();
    if (source.complains) {
        EXPECT_EQ(output.rfind("kestrum: ", 0), 0u) << output;
        // The first line break must be the last character, which means exactly one line. With
        // empty output both sides are npos and equal, so it is the prefix check above that fails
        // then.
        EXPECT_EQ(output.find('\n'), output.size() - 1) << output;
    } else {
        EXPECT_EQ(output, "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sources, ScaleSourceTest,
    ::testing::Values(
        SourceCase{"Nothing", {}, {}, "", 1, false},
        SourceCase{"DesktopAt96Dpi", {}, {}, "Xft.dpi:\t96\n", 1, false},
        SourceCase{"Option", {"--scale", "3"}, {}, "", 3, false},
        SourceCase{"OptionAtItsLeast", {"--scale", "1"}, {}, DPI_192, 1, false},
        SourceCase{"OptionBeforeEnvironment", {"--scale", "2"}, {"KESTRUM_SCALE=3"}, "", 2, false},
        SourceCase{"Environment", {}, {"KESTRUM_SCALE=2"}, "", 2, false},
        SourceCase{"EnvironmentBeforeDesktop", {}, {"KESTRUM_SCALE=1"}, DPI_192, 1, false},
        SourceCase{"DesktopDpi", {}, {}, DPI_192, 2, false},
        SourceCase{"DesktopDpiAt125PercentGivesOne", {}, {}, "Xft.dpi:\t120\n", 1, false},
        SourceCase{"DesktopDpiAt150PercentGivesTwo", {}, {}, "Xft.dpi:\t144\n", 2, false},
        SourceCase{"DesktopDpiToTheNearest", {}, {}, "Xft.dpi:\t287\n", 3, false},
        SourceCase{"DesktopDpiAmongOtherResources",
                   {},
                   {},
                   "Xft.antialias:\t1\nXft.dpi:\t288\nXft.hinting:\t1\n",
                   3,
                   false},
        SourceCase{"GdkScale", {}, {"GDK_SCALE=2"}, "", 2, false},
        SourceCase{"GdkScaleBeforeDesktopDpi", {}, {"GDK_SCALE=3"}, DPI_192, 3, false},
        SourceCase{"GdkScaleOutOfRangePassedOver", {}, {"GDK_SCALE=9"}, DPI_192, 2, false},
        SourceCase{"GdkScaleAt150PercentGivesTwo", {}, {"GDK_SCALE=1.5"}, "", 2, false},
        SourceCase{
            "GdkScaleAt125PercentBeforeDesktopDpi", {}, {"GDK_SCALE=1.25"}, DPI_192, 1, false},
        SourceCase{
            "GdkScaleNotANumberPassedOver", {}, {"GDK_SCALE=1.5x"}, "Xft.dpi:\t144\n", 2, false},
        SourceCase{"EnvironmentOutOfRange", {}, {"KESTRUM_SCALE=9"}, "", 1, true},
        SourceCase{"EnvironmentNotANumber", {}, {"KESTRUM_SCALE=x"}, DPI_192, 2, true}),
    [](const ::testing::TestParamInfo<SourceCase>& info) { return info.param.name; });

// Holds no expected result, since every case must end the same way.
struct RefusedCase {
    const char* name;
    std::vector<std::string> arguments;
};

void PrintTo(const RefusedCase& refused, std::ostream* stream) {
    *stream << refused.name;
}

class RefusedScaleTest : public ::testing::TestWithParam<RefusedCase> {};

// The wording of each refusal is the command line's own test; here the
// display is there and must stay without a window.
TEST_P(RefusedScaleTest, EndsWithStatusTwoAndOneLineBeforeAnyWindow) {
    XSession session;
    SessionOptions options;
    options.arguments = GetParam().arguments;
    ASSERT_TRUE(session.Start(options));
    // Waiting for the end comes first: the output is then complete, and no window can still appear
    // after the check below.
    EXPECT_EQ(session.WaitForExit(), 2);
    const std::string output = session.ProgramOutput();
    EXPECT_EQ(output.rfind("kestrum: ", 0), 0u) << output;
    EXPECT_EQ(output.find('\n'), output.size() - 1) << output;
    EXPECT_FALSE(session.WindowWasCreated());
}

// Zero lies just below the least value accepted, 1. Nine is refused here, while KESTRUM_SCALE=9
// only draws a complaint and the program runs on. "Missing" has --scale as the last argument, with
// no value after it.
INSTANTIATE_TEST_SUITE_P(Values, RefusedScaleTest,
                         ::testing::Values(RefusedCase{"Zero", {"--scale", "0"}},
                                           RefusedCase{"Nine", {"--scale", "9"}},
                                           RefusedCase{"NotANumber", {"--scale", "x"}},
                                           RefusedCase{"Missing", {"--scale"}}),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) {
                             // Becomes part of the test's name, so case names must be unique and
                             // made of letters and digits.
                             return info.param.name;
                         });

}  // namespace
