// The picture as the window shows it: at whatever size another client gives
// the window, from a server that cannot share our memory, at full screen on
// screens of any shape and where memory is short, and for changes as small
// as one pixel row; and a program that presents nothing while idle.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "panel_view.h"
#include "x_session.h"

namespace {

constexpr int PICTURE_WIDTH = 320;
constexpr int PICTURE_HEIGHT = 240;

// The panel as the program first draws it, at factor 1.
::testing::AssertionResult CaptureFirstScreen(XSession& session, Picture& picture) {
    if (!EventuallyShows(session, HEIGHT_BOX, "1")) {
        return ::testing::AssertionFailure() << "the first screen is not drawn";
    }
    picture = session.Capture();
    return ::testing::AssertionSuccess();
}

// A surface of width by height, black, with each pixel of `picture` a square
// of factor by factor from (left, top) on, as far as the surface reaches.
Picture Placed(const Picture& picture, int width, int height, int left, int top, int factor) {
    Picture surface;
    surface.width = width;
    surface.height = height;
    surface.pixels.assign(static_cast<size_t>(width) * height, BLACK);
    for (int y = top; y < std::min(height, top + picture.height * factor); ++y) {
        for (int x = left; x < std::min(width, left + picture.width * factor); ++x) {
            surface.pixels[static_cast<size_t>(y) * width + x] =
                picture.At((x - left) / factor, (y - top) / factor);
        }
    }
    return surface;
}

// The factor at which `screen` shows `picture` centred on black, or 0.
int CentredFactor(const Picture& screen, const Picture& picture) {
    for (int factor = 1;
         picture.width * factor <= screen.width && picture.height * factor <= screen.height;
         ++factor) {
        const int left = (screen.width - picture.width * factor) / 2;
        const int top = (screen.height - picture.height * factor) / 2;
        if (screen.At(left, top) == picture.At(0, 0) &&
            screen == Placed(picture, screen.width, screen.height, left, top, factor)) {
            return factor;
        }
    }
    return 0;
}

// Whether `screen` equals `picture` outside its top left width by height.
bool SameBeyond(const Picture& screen, const Picture& picture, int width, int height) {
    if (screen.width != picture.width || screen.height != picture.height) {
        return false;
    }
    for (int y = 0; y < screen.height; ++y) {
        for (int x = 0; x < screen.width; ++x) {
            if ((x >= width || y >= height) && screen.At(x, y) != picture.At(x, y)) {
                return false;
            }
        }
    }
    return true;
}

struct Size {
    int width;
    int height;
    int left;  // where the picture's top left lands
    int top;
};

std::ostream& operator<<(std::ostream& stream, const Size& size) {
    return stream << size.width << "x" << size.height;
}

// A tiling manager, or xdotool, gives the window any size whatever its size
// hints say. Below the picture's size the part that fits shows, from the
// top left, across an axis that has room centred as ever.
TEST(OutsideResize, AnySizeShowsThePartThatFitsAndTheWholeOnceGrownBack) {
    XSession session;
    ASSERT_TRUE(session.Launch());
    Picture first;
    ASSERT_TRUE(CaptureFirstScreen(session, first));
    const Size sizes[] = {{319, 240, 0, 0},  {320, 239, 0, 0}, {400, 100, 40, 0},
                          {100, 400, 0, 80}, {1, 1, 0, 0},     {200, 150, 0, 0}};
    for (const Size& size : sizes) {
        session.ResizeWindow(size.width, size.height);
        const Picture expected =
            Placed(first, size.width, size.height, size.left, size.top, /*factor=*/1);
        EXPECT_TRUE(WaitFor([&] { return session.Capture() == expected; })) << size;
        ASSERT_TRUE(session.ProgramRunning())
            << "ended at " << size << ": " << session.ProgramOutput();
    }
    // Still 200x150, where the Width box lies inside.
    session.TypeText("5");
    EXPECT_TRUE(EventuallyShows(session, WIDTH_BOX, "5"));
    session.ResizeWindow(PICTURE_WIDTH, PICTURE_HEIGHT);
    EXPECT_TRUE(WaitFor([&] { return SameBeyond(session.Capture(), first, 200, 150); }))
        << "what was cut off does not come back";
    EXPECT_TRUE(BoxShows(session, WIDTH_BOX, "5"));
    session.TypeText("q");
    EXPECT_EQ(session.WaitForExit(), 0);
}

// A size so large that the server cannot hold the picture enlarged to it (a
// pixmap wider than it makes them) shows nothing and says so once, on one
// line; back at a size the server can hold, the picture shows again.
TEST(OutsideResize, APictureTooLargeForTheServerIsSaidOnceAndComesBack) {
    XSession session;
    ASSERT_TRUE(session.Launch());
    Picture first;
    ASSERT_TRUE(CaptureFirstScreen(session, first));
    const std::string said = "kestrum: no memory for the window's picture\n";
    constexpr int FACTOR = 103;  // 32960 pixels across
    session.ResizeWindow(PICTURE_WIDTH * FACTOR, PICTURE_HEIGHT * FACTOR);
    EXPECT_TRUE(WaitFor([&] { return session.ProgramOutput() == said; }))
        << session.ProgramOutput();
    session.ResizeWindow(PICTURE_WIDTH, PICTURE_HEIGHT);
    EXPECT_TRUE(WaitFor([&] { return session.Capture() == first; }));
    session.TypeText("q");
    EXPECT_EQ(session.WaitForExit(), 0);
    EXPECT_EQ(session.ProgramOutput(), said);
}

// The server keeps nothing of what another window covered: the program
// draws it again, at factor 1 and with margins around the picture.
TEST(Exposure, ShowsThePictureAgainWhereAnotherWindowPassedOver) {
    XSession session;
    ASSERT_TRUE(session.Launch());
    Picture first;
    ASSERT_TRUE(CaptureFirstScreen(session, first));
    session.PassWindowOver();
    EXPECT_TRUE(WaitFor([&] { return session.Capture() == first; })) << "in the window";
    session.PressKey(XK_Return, {XK_Alt_L});
    ASSERT_TRUE(WaitFor([&] { return CentredFactor(session.Capture(), first) == 3; }));
    session.PassWindowOver();
    EXPECT_TRUE(WaitFor([&] { return CentredFactor(session.Capture(), first) == 3; }))
        << "at full screen";
}

// The command that runs `setUp` in an IPC namespace of its own and then
// the program that follows it: plain for root, through a user namespace
// otherwise; empty where neither can set the namespace up.
std::vector<std::string> IpcNamespaceWrapper(const std::string& setUp) {
    const std::vector<std::vector<std::string>> candidates = {
        {"unshare", "--ipc"}, {"unshare", "--user", "--map-root-user", "--ipc"}};
    for (const std::vector<std::string>& candidate : candidates) {
        std::vector<std::string> wrapper = candidate;
        wrapper.insert(wrapper.end(), {"sh", "-c", setUp + " && exec \"$0\" \"$@\""});
        std::vector<std::string> probe = wrapper;
        probe.emplace_back("true");
        ChildProcess process;
        std::string error;
        if (process.Start(probe, {}, error) && process.WaitForExit(DEFAULT_TIMEOUT) == 0) {
            return wrapper;
        }
    }
    return {};
}

struct UnsharedCase {
    const char* name;
    bool overTcp;
    // Run in an IPC namespace of the program's own, and of the server's,
    // before it; null runs it in the test's.
    const char* programNamespace;
    const char* serverNamespace;
};

void PrintTo(const UnsharedCase& unshared, std::ostream* stream) {
    *stream << unshared.name;
}

class UnsharedMemoryTest : public ::testing::TestWithParam<UnsharedCase> {};

// Where the program and the server share no memory (over TCP, in IPC
// namespaces of their own, where no segment can be made, or where the
// server has a segment the program's number would name), the picture goes
// over the connection as everywhere: in the window and at full screen, whose
// picture is made anew.
TEST_P(UnsharedMemoryTest, ShowsThePanelAndTakesKeys) {
    const UnsharedCase& unshared = GetParam();
    SessionOptions options;
    options.overTcp = unshared.overTcp;
    if (unshared.programNamespace != nullptr) {
        std::vector<std::string> command = IpcNamespaceWrapper(unshared.programNamespace);
        if (command.empty()) {
            GTEST_SKIP() << "no IPC namespace of its own can be set up here";
        }
        command.emplace_back(KESTRUM_BINARY);
        options.program = command.front();
        options.arguments.assign(command.begin() + 1, command.end());
    }
    if (unshared.serverNamespace != nullptr) {
        options.serverWrapper = IpcNamespaceWrapper(unshared.serverNamespace);
        if (options.serverWrapper.empty()) {
            GTEST_SKIP() << "no IPC namespace of its own can be set up here";
        }
    }
    XSession session;
    ASSERT_TRUE(session.Launch(options));
    EXPECT_TRUE(EventuallyShows(session, HEIGHT_BOX, "1"));
    EXPECT_EQ(session.PixelAt(0, 0), BEVEL_LIGHT);
    EXPECT_EQ(session.PixelAt(FRAME_LEFT, 24), HIGHLIGHT_CYAN);
    EXPECT_FALSE(MapsFile(session.ProgramPid(), "/SYSV")) << "no segment is made for the picture";
    session.TypeText("42");
    EXPECT_TRUE(EventuallyShows(session, HEIGHT_BOX, "42"));
    const Picture windowed = session.Capture();
    session.PressKey(XK_Return, {XK_Alt_L});
    EXPECT_TRUE(WaitFor([&] {
        return session.IsFullScreen() && CentredFactor(session.Capture(), windowed) == 3;
    })) << "the full screen of 1024x768 does not show the picture at factor 3";
    session.TypeText("q");
    EXPECT_EQ(session.WaitForExit(), 0);
    EXPECT_EQ(session.ProgramOutput(), "") << "nothing to complain of";
}

// Segment numbers are the namespace's own: the next one made can be set.
#define NEXT_SEGMENT_4242 "echo 4242 > /proc/sys/kernel/shm_next_id"

INSTANTIATE_TEST_SUITE_P(
    Servers, UnsharedMemoryTest,
    ::testing::Values(
        UnsharedCase{"OverTcp", true, nullptr, nullptr},
        UnsharedCase{"InItsOwnIpcNamespace", false, "true", nullptr},
        // Any segment is larger than the most a segment may be.
        UnsharedCase{"WhereNoSegmentCanBeMade", false, "echo 1 > /proc/sys/kernel/shmmax", nullptr},
        UnsharedCase{"WhereTheServerHasASegmentOfTheSameNumber", false, NEXT_SEGMENT_4242,
                     NEXT_SEGMENT_4242 " && ipcmk -M 1048576 > /dev/null"}),
    [](const ::testing::TestParamInfo<UnsharedCase>& info) { return info.param.name; });

struct ShapeCase {
    const char* name;
    const char* screen;
    int factor;
};

void PrintTo(const ShapeCase& shape, std::ostream* stream) {
    *stream << shape.name;
}

class ScreenShapeTest : public ::testing::TestWithParam<ShapeCase> {};

// With no manager the window covers the screen itself; the picture lies at
// the largest whole factor that fits, centred, black around it.
TEST_P(ScreenShapeTest, FullScreenCentresThePictureAtTheLargestWholeFactor) {
    const ShapeCase& shape = GetParam();
    XSession session;
    SessionOptions options;
    options.screen = shape.screen;
    ASSERT_TRUE(session.Launch(options));
    Picture first;
    ASSERT_TRUE(CaptureFirstScreen(session, first));
    session.PressKey(XK_Return, {XK_Alt_L});
    ASSERT_TRUE(WaitFor([&] { return session.IsFullScreen(); })) << session.ClientGeometry();
    int factor = 0;
    EXPECT_TRUE(WaitFor([&] {
        factor = CentredFactor(session.Capture(), first);
        return factor == shape.factor;
    })) << "shows the picture at factor "
        << factor << " (0: not centred, or not it)";
    session.PressKey(XK_Return, {XK_Alt_L});
    EXPECT_TRUE(WaitFor([&] { return session.Capture() == first; })) << "no way back";
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreenShapeTest,
                         ::testing::Values(ShapeCase{"Wide16By9", "1920x1080x24", 4},
                                           ShapeCase{"Wide16By10", "1920x1200x24", 5},
                                           ShapeCase{"Wide21By9", "2560x1080x24", 4},
                                           ShapeCase{"Portrait", "1080x1920x24", 3},
                                           ShapeCase{"OddMargins", "1366x768x24", 3}),
                         [](const ::testing::TestParamInfo<ShapeCase>& info) {
                             return info.param.name;
                         });

// The largest address space the process has had, in bytes.
long long PeakAddressSpace(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmPeak:", 0) == 0) {
            std::istringstream fields(line.substr(7));
            long long kilobytes = 0;
            fields >> kilobytes;
            return kilobytes * 1024;
        }
    }
    return 0;
}

// The program's memory is the same at every factor: the enlarged picture's
// rows go to the server a few at a time, and only the server holds them all.
// So the address space the window reached at its peak, launch included, and
// a megabyte more are enough for full screen at factor 9 on 3840x2160, where
// an image of the enlarged picture's rows alone takes 2.7 MB.
constexpr long long LEEWAY = 1 << 20;

TEST(FullScreenMemory, IsLittleMoreThanTheWindows) {
    SessionOptions options;
    options.screen = "3840x2160x24";
    long long windowedPeak = 0;
    {
        XSession unlimited;
        ASSERT_TRUE(unlimited.Launch(options));
        Picture first;
        ASSERT_TRUE(CaptureFirstScreen(unlimited, first));
        windowedPeak = PeakAddressSpace(unlimited.ProgramPid());
        unlimited.PressKey(XK_Return, {XK_Alt_L});
        ASSERT_TRUE(WaitFor([&] { return CentredFactor(unlimited.Capture(), first) == 9; }));
        EXPECT_LT(PeakAddressSpace(unlimited.ProgramPid()), windowedPeak + LEEWAY);
    }
    options.program = "prlimit";
    options.arguments = {"--as=" + std::to_string(windowedPeak + LEEWAY), KESTRUM_BINARY};
    XSession session;
    ASSERT_TRUE(session.Launch(options));
    Picture first;
    ASSERT_TRUE(CaptureFirstScreen(session, first));
    session.PressKey(XK_Return, {XK_Alt_L});
    EXPECT_TRUE(WaitFor([&] { return CentredFactor(session.Capture(), first) == 9; }))
        << "full screen does not show the picture at factor 9 within the limit";
    session.TypeText("7");
    session.PressKey(XK_Return, {XK_Alt_L});
    EXPECT_TRUE(WaitFor([&] {
        return !session.IsFullScreen() && BoxShows(session, WIDTH_BOX, "7") &&
               SameBeyond(session.Capture(), first, PICTURE_WIDTH, 65);
    })) << "the window does not come back whole with the key typed at full screen";
    session.TypeText("q");
    EXPECT_EQ(session.WaitForExit(), 0);
    EXPECT_EQ(session.ProgramOutput(), "") << "nothing to complain of";
}

// The processor time the process has used, in seconds.
double ProcessorSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The fields after the command's name, which is in parentheses and may
    // hold spaces; user and system time are the 12th and 13th of them.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long long ticks = 0;
    for (int i = 1; i <= 13 && fields >> field; ++i) {
        if (i >= 12) {
            ticks += std::stoll(field);
        }
    }
    return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// How many times the process has gone to sleep.
long long Sleeps(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    const std::string key = "voluntary_ctxt_switches:";
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(key, 0) == 0) {
            return std::stoll(line.substr(key.size()));
        }
    }
    return -1;
}

class IdleTest : public ::testing::TestWithParam<bool> {};

// A loop that redraws the same values every 10 ms presents nothing and
// sleeps in between, once a pass: a wait cut into short sleeps takes
// little time but wakes many times a pass. The bounds are generous: a
// spin, or presenting every pass, takes far more.
TEST_P(IdleTest, TakesLittleOfTheProcessor) {
    const bool fullScreen = GetParam();
    XSession session;
    SessionOptions options;
    options.screen = "3840x2160x24";  // factor 9 at full screen
    ASSERT_TRUE(session.Launch(options));
    ASSERT_TRUE(EventuallyShows(session, HEIGHT_BOX, "1"));
    if (fullScreen) {
        session.PressKey(XK_Return, {XK_Alt_L});
        ASSERT_TRUE(WaitFor([&] { return session.IsFullScreen(); }));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    constexpr double SECONDS = 2.0;
    constexpr double PASSES = SECONDS * 100;
    const double before = ProcessorSeconds(session.ProgramPid());
    const long long sleptBefore = Sleeps(session.ProgramPid());
    std::this_thread::sleep_for(std::chrono::duration<double>(SECONDS));
    const double used = ProcessorSeconds(session.ProgramPid()) - before;
    const long long slept = Sleeps(session.ProgramPid()) - sleptBefore;
    EXPECT_LT(used, 0.2 * SECONDS) << used << " s of " << SECONDS << " s idle";
    ASSERT_GE(sleptBefore, 0) << "no count of sleeps";
    EXPECT_LT(slept, 3 * PASSES) << "slept " << slept << " times in " << PASSES << " passes";
}

INSTANTIATE_TEST_SUITE_P(Modes, IdleTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "FullScreen" : "Windowed";
                         });

// The '-' glyph is one row of ink: typing it changes a single pixel row of
// the picture, in the window and at factor 3 with margins around it.
TEST(OneRowChange, IsPresented) {
    XSession session;
    ASSERT_TRUE(session.Launch());
    Picture empty;
    ASSERT_TRUE(CaptureFirstScreen(session, empty));
    session.TypeText("-");
    ASSERT_TRUE(EventuallyShows(session, WIDTH_BOX, "-")) << "in the window";
    const Picture dash = session.Capture();
    session.PressKey(XK_BackSpace);
    ASSERT_TRUE(EventuallyShows(session, WIDTH_BOX, ""));
    ASSERT_TRUE(session.Capture() == empty);
    session.PressKey(XK_Return, {XK_Alt_L});
    ASSERT_TRUE(WaitFor([&] { return CentredFactor(session.Capture(), empty) == 3; }));
    session.TypeText("-");
    EXPECT_TRUE(WaitFor([&] { return CentredFactor(session.Capture(), dash) == 3; }))
        << "at full screen";
}

}  // namespace

namespace {

// A rectangle of surface pixels.
struct Patch {
    int x;
    int y;
    int width;
    int height;
};

// `picture` with `patch` filled with `colour`.
Picture Patched(Picture picture, const Patch& patch, uint32_t colour) {
    for (int y = patch.y; y < patch.y + patch.height; ++y) {
        for (int x = patch.x; x < patch.x + patch.width; ++x) {
            picture.pixels[static_cast<size_t>(y) * picture.width + x] = colour;
        }
    }
    return picture;
}

constexpr uint32_t MARK = 0xFF00FF;

// Another client marks the window where the program draws, then clears
// `exposed` with an exposure: the program draws that again as `shown` had
// it, and nothing else, so the marks (beside it in its rows and columns)
// stay, also a while later; `shown`
// then has them too.
::testing::AssertionResult RepaintsOnlyTheExposed(XSession& session, Picture& shown,
                                                  const Patch& exposed,
                                                  const std::vector<Patch>& marks) {
    Picture expected = shown;
    for (const Patch& mark : marks) {
        session.PaintOnWindow(mark.x, mark.y, mark.width, mark.height, MARK);
        expected = Patched(expected, mark, MARK);
    }
    session.ExposeArea(exposed.x, exposed.y, exposed.width, exposed.height);
    if (!WaitFor([&] { return session.Capture() == expected; })) {
        return ::testing::AssertionFailure()
               << "the exposed " << exposed.width << "x" << exposed.height << " at " << exposed.x
               << "," << exposed.y << " is not drawn again alone";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!(session.Capture() == expected)) {
        return ::testing::AssertionFailure() << "more than the exposed area was put afterwards";
    }
    shown = expected;
    return ::testing::AssertionSuccess();
}

class PartExposureTest : public ::testing::TestWithParam<bool> {};

// In the window, at full screen on 1024x768 (factor 3 from 32,24, the bars
// the server's) and back, over shared memory and over TCP without it.
TEST_P(PartExposureTest, DrawsAgainWhatTheExposureNamesAndNothingElse) {
    XSession session;
    SessionOptions options;
    options.overTcp = GetParam();
    ASSERT_TRUE(session.Launch(options));
    Picture first;
    ASSERT_TRUE(CaptureFirstScreen(session, first));
    Picture shown = first;
    EXPECT_TRUE(RepaintsOnlyTheExposed(session, shown, {10, 20, 50, 30},
                                       {{200, 30, 30, 10}, {20, 100, 20, 10}, {20, 2, 20, 10}}))
        << "in the window";
    session.PressKey(XK_Return, {XK_Alt_L});
    ASSERT_TRUE(WaitFor([&] { return CentredFactor(session.Capture(), first) == 3; }));
    Picture full = session.Capture();
    // Across the bars' corner into the picture, and inside the picture off
    // its pixels' squares; marks beside them in the picture and in a bar.
    EXPECT_TRUE(RepaintsOnlyTheExposed(session, full, {20, 10, 100, 60},
                                       {{600, 40, 30, 10}, {60, 400, 30, 30}, {2, 750, 20, 10}}))
        << "at full screen, across a bar";
    EXPECT_TRUE(RepaintsOnlyTheExposed(session, full, {500, 301, 37, 41},
                                       {{40, 310, 9, 9}, {510, 500, 9, 9}, {510, 100, 9, 9}}))
        << "at full screen, inside the picture";
    session.PressKey(XK_Return, {XK_Alt_L});
    ASSERT_TRUE(WaitFor([&] { return session.Capture() == first; }));
    shown = first;
    EXPECT_TRUE(RepaintsOnlyTheExposed(session, shown, {100, 100, 77, 55},
                                       {{5, 110, 10, 10}, {120, 200, 10, 10}, {120, 40, 10, 10}}))
        << "back in the window";
}

INSTANTIATE_TEST_SUITE_P(Transports, PartExposureTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "OverTcp" : "SharedMemory";
                         });

class SwitchesTest : public ::testing::TestWithParam<bool> {};

// On 1920x1080 full screen is factor 4. From a window at factor 3 the image
// grows, and on the way back and in again it is made in the memory it had;
// from factors 1 and 2 it is made anew each time. Every trip shows the
// whole picture, centred on black, and the window as it was.
TEST_P(SwitchesTest, BackAndForthAtSeveralFactorsShowTheWholePicture) {
    SessionOptions options;
    options.overTcp = GetParam();
    options.screen = "1920x1080x24";
    Picture first;
    {
        XSession unscaled;
        ASSERT_TRUE(unscaled.Launch(options));
        ASSERT_TRUE(CaptureFirstScreen(unscaled, first));
    }
    for (const int factor : {3, 1, 2}) {
        XSession session;
        options.arguments = {"--scale", std::to_string(factor)};
        ASSERT_TRUE(session.Launch(options));
        const Picture windowed =
            Placed(first, PICTURE_WIDTH * factor, PICTURE_HEIGHT * factor, 0, 0, factor);
        ASSERT_TRUE(WaitFor([&] { return session.Capture() == windowed; })) << factor;
        for (int trip = 1; trip <= 3; ++trip) {
            session.PressKey(XK_Return, {XK_Alt_L});
            EXPECT_TRUE(WaitFor([&] { return CentredFactor(session.Capture(), first) == 4; }))
                << "full screen from factor " << factor << ", trip " << trip;
            session.PressKey(XK_Return, {XK_Alt_L});
            EXPECT_TRUE(WaitFor([&] { return session.Capture() == windowed; }))
                << "back to factor " << factor << ", trip " << trip;
        }
        ASSERT_TRUE(session.ProgramRunning()) << factor << ": " << session.ProgramOutput();
    }
}

INSTANTIATE_TEST_SUITE_P(Transports, SwitchesTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "OverTcp" : "SharedMemory";
                         });

}  // namespace
