// Screens resized while the program runs, and screens of two monitors.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "x_session.h"

namespace {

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
    ASSERT_TRUE(session.Xrandr(
        {"--newmode", "800x600", "40", "800", "840", "968", "1056", "600", "601", "605", "628"}));
    ASSERT_TRUE(session.Xrandr({"--addmode", "screen", "800x600"}));
    ASSERT_TRUE(session.Xrandr({"--output", "screen", "--mode", "800x600"}));
    ASSERT_EQ(session.ScreenGeometry(), (Rectangle{0, 0, 800, 600}));
    SwitchAndExpectToCover(session, {0, 0, 800, 600});
    SwitchAndExpectToCover(session, windowed);
    ASSERT_TRUE(session.Xrandr({"--output", "screen", "--mode", "1280x1024"}));
    ASSERT_EQ(session.ScreenGeometry(), (Rectangle{0, 0, 1280, 1024}));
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

const Rectangle LEFT_MONITOR = {0, 0, 1920, 1080};
const Rectangle RIGHT_MONITOR = {1920, 0, 1920, 1080};

struct MonitorCase {
    const char* name;
    int pointerX;  // where the pointer is as the program starts
    Rectangle monitor;
};

void PrintTo(const MonitorCase& c, std::ostream* stream) {
    *stream << c.name;
}

class TwoMonitorsTest : public ::testing::TestWithParam<MonitorCase> {
  protected:
    void SetUp() override {
        SessionOptions options;
        options.screen = "3840x1080x24";
        const int pointerX = GetParam().pointerX;
        options.prepare = [pointerX](XSession& server) -> ::testing::AssertionResult {
            // The first takes over the monitor RandR made of the one output.
            ::testing::AssertionResult left =
                server.Xrandr({"--setmonitor", "left", "1920/508x1080/286+0+0", "screen"});
            if (!left) {
                return left;
            }
            server.MovePointerOnScreen(pointerX, 540);
            return server.Xrandr({"--setmonitor", "right", "1920/508x1080/286+1920+0", "none"});
        };
        ASSERT_TRUE(session.Launch(options));
    }

    XSession session;
};

TEST_P(TwoMonitorsTest, StartsCentredOnThePointersMonitorAndCoversItAlone) {
    const Rectangle& monitor = GetParam().monitor;
    const Rectangle centred = {monitor.x + (monitor.width - 320) / 2,
                               monitor.y + (monitor.height - 240) / 2, 320, 240};
    EXPECT_EQ(session.ClientGeometry(), centred);
    SwitchAndExpectToCover(session, monitor);
    SwitchAndExpectToCover(session, centred);
}

INSTANTIATE_TEST_SUITE_P(Pointer, TwoMonitorsTest,
                         ::testing::Values(MonitorCase{"OnTheLeft", 300, LEFT_MONITOR},
                                           MonitorCase{"OnTheRight", 3500, RIGHT_MONITOR}),
                         [](const ::testing::TestParamInfo<MonitorCase>& info) {
                             return info.param.name;
                         });

}  // namespace
