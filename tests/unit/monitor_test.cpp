// Which monitor a window starts on and covers in full screen.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "screen/placement.h"

void PrintTo(const Area& area, std::ostream* stream) {
    *stream << area.width << "x" << area.height << " at " << area.x << "," << area.y;
}

namespace {

const Area SCREEN = {0, 0, 3840, 1080};
const Area LEFT = {0, 0, 1920, 1080};
const Area RIGHT = {1920, 0, 1920, 1080};
// A smaller monitor beside a larger one: below its bottom edge lies no
// monitor at all.
const Area TALL = {0, 0, 1200, 1920};
const Area SHORT = {1200, 0, 1920, 1080};

struct MonitorCase {
    const char* name;
    std::vector<Area> monitors;
    Area region;
    Area chosen;
};

// The unit tests build in the library's debug mode, whose containers
// differ from those GoogleTest's parameterised registry was built with:
// the cases are a table walked in one test.
const MonitorCase CASES[] = {
    MonitorCase{"PointerOnTheFirst", {LEFT, RIGHT}, {100, 500, 1, 1}, LEFT},
    MonitorCase{"PointerOnTheSecond", {LEFT, RIGHT}, {3000, 500, 1, 1}, RIGHT},
    MonitorCase{"PointerOnTheSeamsRightSide", {LEFT, RIGHT}, {1920, 0, 1, 1}, RIGHT},
    MonitorCase{"PointerOnTheLastColumnOfTheFirst", {LEFT, RIGHT}, {1919, 1079, 1, 1}, LEFT},
    MonitorCase{"PointerBelowTheShortMonitor", {TALL, SHORT}, {2500, 1500, 1, 1}, SHORT},
    MonitorCase{"PointerNearerTheTallMonitor", {TALL, SHORT}, {1300, 1800, 1, 1}, TALL},
    MonitorCase{"WindowMostlyOnTheSecond", {LEFT, RIGHT}, {1800, 400, 320, 240}, RIGHT},
    MonitorCase{"WindowMostlyOnTheFirst", {LEFT, RIGHT}, {1700, 400, 320, 240}, LEFT},
    MonitorCase{"WindowWhollyOnTheSecond", {LEFT, RIGHT}, {2000, 400, 320, 240}, RIGHT},
    MonitorCase{"WindowLargerThanEither", {LEFT, RIGHT}, {100, 0, 3000, 1080}, LEFT},
    MonitorCase{"WindowOffEveryMonitor", {LEFT, RIGHT}, {4000, 2000, 320, 240}, RIGHT},
    MonitorCase{"MonitorsListedTheOtherWay", {RIGHT, LEFT}, {100, 500, 1, 1}, LEFT},
    MonitorCase{"OneMonitorOnPartOfTheScreen", {RIGHT}, {100, 500, 1, 1}, RIGHT},
    MonitorCase{"NoMonitorsReported", {}, {3000, 500, 1, 1}, SCREEN}};

TEST(ChooseMonitor, ChoosesTheMonitor) {
    for (const MonitorCase& c : CASES) {
        const Area chosen = ChooseMonitor(c.monitors, c.region, SCREEN);
        EXPECT_EQ(chosen, c.chosen) << c.name << ": " << chosen.width << "x" << chosen.height
                                    << " at " << chosen.x << "," << chosen.y;
    }
}

TEST(CentredOn, CentresOnTheMonitorItself) {
    EXPECT_EQ(CentredOn(RIGHT, 320, 240), (Area{2720, 420, 320, 240}));
    EXPECT_EQ(CentredOn(LEFT, 640, 480), (Area{640, 300, 640, 480}));
}

// A window larger than its monitor overhangs it evenly across, and below
// only: its top stays on the monitor.
TEST(CentredOn, OverhangsAMonitorTooSmallAcrossAndBelow) {
    const struct {
        Area monitor;
        int width, height;
        Area placed;
    } cases[] = {
        {{0, 0, 800, 600}, 960, 720, {-80, 0, 960, 720}},
        {{0, 0, 320, 200}, 320, 240, {0, 0, 320, 240}},
        {{0, 0, 640, 200}, 320, 240, {160, 0, 320, 240}},
        {{1920, 300, 640, 200}, 320, 240, {2080, 300, 320, 240}},  // below another
        {{0, 0, 640, 240}, 320, 240, {160, 0, 320, 240}},
        {{0, 0, 640, 242}, 320, 240, {160, 1, 320, 240}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CentredOn(c.monitor, c.width, c.height), c.placed)
            << ::testing::PrintToString(c.monitor);
    }
}

}  // namespace
