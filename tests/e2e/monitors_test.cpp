// Screens resized while the program runs, and screens of two monitors.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "x_session.h"

namespace {

// Alt+Return toggles, so the same helper serves both ways in and out of full screen. The area must
// differ from the present geometry, or the wait ends before the key has done anything.
void SwitchAndExpectToCover(XSession& session, const Rectangle& area) {
    session.PressKey(XK_Return, {XK_Alt_L});
    EXPECT_TRUE(WaitFor([&] { return session.ClientGeometry() == area; }))
        << "should cover " << area << ", is " << session.ClientGeometry();
}

// Xvfb's screen grows no larger than it started; a mode of its own shrinks it.
TEST(ResizedScreen, FullScreenCoversTheScreenAsItIsNow) {
    XSession session;
    SessionOptions options;
    options.screen = "1280x1024x24";
    ASSERT_TRUE(session.Launch(options));
    const Rectangle windowed = session.ClientGeometry();
    // After the name come the pixel clock in MHz, four horizontal timings and four vertical ones.
    // 40 MHz over 1056 x 628 total pixels gives about 60 Hz.
    ASSERT_TRUE(session.Xrandr(
        {"--newmode", "800x600", "40", "800", "840", "968", "1056", "600", "601", "605", "628"}));
    // A mode must be attached to the output before the output can be switched to it.
    ASSERT_TRUE(session.Xrandr({"--addmode", "screen", "800x600"}));
    ASSERT_TRUE(session.Xrandr({"--output", "screen", "--mode", "800x600"}));
    // Stops here if the resize did not take, since the full screen checks below would then measure
    // the wrong screen.
    ASSERT_EQ(session.ScreenGeometry(), (Rectangle{0, 0, 800, 600}));
    SwitchAndExpectToCover(session, {0, 0, 800, 600});
    SwitchAndExpectToCover(session, windowed);
    ASSERT_TRUE(session.Xrandr({"--output", "screen", "--mode", "1280x1024"}));
    ASSERT_EQ(session.ScreenGeometry(), (Rectangle{0, 0, 1280, 1024}));
    // The second size shows that the program does not hold on to the 800x600 it covered before.
    SwitchAndExpectToCover(session, {0, 0, 1280, 1024});
    SwitchAndExpectToCover(session, windowed);
}

// A server that lists no monitors has the screen stand for the one monitor.
TEST(ServerWithoutMonitors, StartsCentredOnTheScreenAndCoversIt) {
    XSession session;
    SessionOptions options;
    options.screen = "1280x1024x24";
    options.serverArguments = {"-extension", "RANDR"};
    ASSERT_TRUE(session.Launch(options));
    // (1280 - 320) / 2 = 480 and (1024 - 240) / 2 = 392.
    const Rectangle centred = {480, 392, 320, 240};
    EXPECT_EQ(session.ClientGeometry(), centred);
    SwitchAndExpectToCover(session, {0, 0, 1280, 1024});
    SwitchAndExpectToCover(session, centred);
}

// On a screen lower than the window, the window hangs below it: its top
// rows, the boxes typed into first, stay on the screen.
TEST(ShortScreen, StartsWithItsTopOnTheScreen) {
    const struct {
        const char* screen;
        Rectangle placed;
    } screens[] = {
        {"320x200x24", {0, 0, 320, 240}},
        {"640x200x24", {160, 0, 320, 240}},
    };
    for (const auto& screen : screens) {
        SCOPED_TRACE(screen.screen);
        XSession session;
        SessionOptions options;
        options.screen = screen.screen;
        ASSERT_TRUE(session.Launch(options));
        EXPECT_EQ(session.ClientGeometry(), screen.placed);
    }
}

// Two monitors side by side, or one above the other.
struct MonitorCase {
    const char* name;
    const char* screen;
    Rectangle first;
    Rectangle second;
    int pointerX;  // where the pointer is as the program starts
    int pointerY;
    bool onSecond;  // the pointer's monitor
};

void PrintTo(const MonitorCase& c, std::ostream* stream) {
    *stream << c.name;
}

// xrandr's geometry of a monitor of 96 dpi.
std::string MonitorGeometry(const Rectangle& monitor) {
    return std::to_string(monitor.width) + "/" + std::to_string(monitor.width * 254 / 960) + "x" +
           std::to_string(monitor.height) + "/" + std::to_string(monitor.height * 254 / 960) + "+" +
           std::to_string(monitor.x) + "+" + std::to_string(monitor.y);
}

class TwoMonitorsTest : public ::testing::TestWithParam<MonitorCase> {
  protected:
    void SetUp() override {
        SessionOptions options;
        options.screen = GetParam().screen;
        const MonitorCase c = GetParam();
        options.prepare = [c](XSession& server) -> ::testing::AssertionResult {
            // The first takes over the monitor RandR made of the one output.
            ::testing::AssertionResult first =
                server.Xrandr({"--setmonitor", "first", MonitorGeometry(c.first), "screen"});
            if (!first) {
                return first;
            }
            server.MovePointerOnScreen(c.pointerX, c.pointerY);
            return server.Xrandr({"--setmonitor", "second", MonitorGeometry(c.second), "none"});
        };
        ASSERT_TRUE(session.Launch(options));
    }

    XSession session;
};

TEST_P(TwoMonitorsTest, StartsCentredOnThePointersMonitorAndCoversItAlone) {
    const Rectangle& monitor = GetParam().onSecond ? GetParam().second : GetParam().first;
    const Rectangle centred = {monitor.x + (monitor.width - 320) / 2,
                               monitor.y + (monitor.height - 240) / 2, 320, 240};
    EXPECT_EQ(session.ClientGeometry(), centred);
    SwitchAndExpectToCover(session, monitor);
    SwitchAndExpectToCover(session, centred);
}

const Rectangle LEFT_MONITOR = {0, 0, 1920, 1080};
const Rectangle RIGHT_MONITOR = {1920, 0, 1920, 1080};
const Rectangle TOP_MONITOR = {0, 0, 1920, 1080};
const Rectangle BOTTOM_MONITOR = {0, 1080, 1920, 1080};

// Above each other, the pointer's place across would choose the other
// monitor from either.
INSTANTIATE_TEST_SUITE_P(
    Pointer, TwoMonitorsTest,
    ::testing::Values(
        MonitorCase{"OnTheLeft", "3840x1080x24", LEFT_MONITOR, RIGHT_MONITOR, 300, 540, false},
        MonitorCase{"OnTheRight", "3840x1080x24", LEFT_MONITOR, RIGHT_MONITOR, 3500, 540, true},
        MonitorCase{"OnTheTop", "1920x2160x24", TOP_MONITOR, BOTTOM_MONITOR, 1700, 300, false},
        MonitorCase{"OnTheBottom", "1920x2160x24", TOP_MONITOR, BOTTOM_MONITOR, 300, 1800, true}),
    [](const ::testing::TestParamInfo<MonitorCase>& info) { return info.param.name; });

}  // namespace
