// The window, its picture, full screen and the ways to quit, through real
// input on a private X server.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "child_process.h"
#include "panel_view.h"
#include "x_session.h"

namespace {

class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(session.Launch()); }

    XSession session;
};

TEST_F(WindowTest, HasItsTitleAndA320By240ClientArea) {
    EXPECT_EQ(session.Title(), "Oru\xE2\x80\x99s Kestrum");
    EXPECT_EQ(session.ClientWidth(), 320);
    EXPECT_EQ(session.ClientHeight(), 240);
}

// Each backend is a module loaded only where it serves.
TEST_F(WindowTest, LoadsNothingOfWaylandOnX11) {
    EXPECT_TRUE(MapsFile(session.ProgramPid(), "kestrum-x11.so"));
    for (const char* library : {"kestrum-wayland.so", "libwayland", "libSDL2", "libEGL"}) {
        EXPECT_FALSE(MapsFile(session.ProgramPid(), library)) << library;
    }
}

// RandR's requests are the program's own, and the picture goes over the
// connection: no extension's library is loaded.
TEST_F(WindowTest, LoadsNoLibraryOfTheExtensionsItUses) {
    for (const char* library : {"libXext", "libXrandr", "libXrender"}) {
        EXPECT_FALSE(MapsFile(session.ProgramPid(), library)) << library;
    }
}

// Requests that do not need one another's answers go out together and
// their replies come back together, so the first picture waits for the
// server only as often as one answer is needed to ask the next. Counted by
// a library loaded into the program, not timed.
constexpr int MOST_WAITS_BEFORE_THE_FIRST_PICTURE = 8;

TEST(FirstPicture, WaitsForTheServerOnlyWhereAnAnswerIsNeeded) {
    char path[] = "/tmp/kestrum-e2e-waits-XXXXXX";
    const int file = mkstemp(path);
    ASSERT_GE(file, 0);
    close(file);
    XSession session;
    ASSERT_TRUE(session.Launch(KESTRUM_BINARY, {std::string("LD_PRELOAD=") + SERVER_WAITS_LIBRARY,
                                                std::string("SERVER_WAITS_FILE=") + path}));
    std::ifstream counted(path);
    int waits = -1;
    counted >> waits;
    unlink(path);
    ASSERT_GT(waits, 0) << "the waits were not counted";
    EXPECT_LE(waits, MOST_WAITS_BEFORE_THE_FIRST_PICTURE);
}

// A server without shared memory is served as any other.
TEST(WindowWithoutSharedMemory, ShowsThePanelAndTakesKeys) {
    XSession session;
    SessionOptions options;
    options.serverArguments = {"-extension", "MIT-SHM"};
    ASSERT_TRUE(session.Launch(options));
    EXPECT_TRUE(EventuallyShows(session, HEIGHT_BOX, "1"));
    EXPECT_EQ(session.PixelAt(0, 0), BEVEL_LIGHT);
    EXPECT_EQ(session.PixelAt(FRAME_LEFT, 24), HIGHLIGHT_CYAN);
    session.TypeText("42");
    EXPECT_TRUE(EventuallyShows(session, HEIGHT_BOX, "42"));
    session.TypeText("q");
    EXPECT_EQ(session.WaitForExit(), 0);
    EXPECT_EQ(session.ProgramOutput(), "") << "nothing to complain of";
}

// Nothing is ever dropped on the window, so it offers to take no drops.
TEST_F(WindowTest, TakesNoDrops) {
    EXPECT_FALSE(session.HasProperty("XdndAware"));
}

struct Point {
    int x;
    int y;
    uint32_t colour;
    const char* what;
};

// At the top-right and bottom-left corners the light bevel lines reach the
// diagonal and the dark ones start just beyond it.
const Point PANEL_POINTS[] = {
    {0, 0, BEVEL_LIGHT, "top left corner"},
    {319, 0, BEVEL_LIGHT, "top row's right end"},
    {318, 1, BEVEL_LIGHT, "second row's right end"},
    {319, 1, BEVEL_DARK, "right column's top"},
    {318, 2, BEVEL_DARK, "inner right column's top"},
    {0, 239, BEVEL_LIGHT, "left column's bottom"},
    {1, 238, BEVEL_LIGHT, "inner left column's bottom"},
    {1, 239, BEVEL_DARK, "bottom row's left end"},
    {2, 238, BEVEL_DARK, "inner bottom row's left end"},
    {319, 239, BEVEL_DARK, "bottom right corner"},
    {2, 2, PANEL_GRAY, "face inside the bevel"},
    {317, 237, PANEL_GRAY, "face inside the bevel, bottom right"},
    {200, 120, PANEL_GRAY, "face"},
    {79, 15, HIGHLIGHT_CYAN, "Width frame's top left"},
    {137, 33, HIGHLIGHT_CYAN, "Width frame's bottom right"},
    {108, 15, HIGHLIGHT_CYAN, "Width frame's top edge"},
    {79, 24, HIGHLIGHT_CYAN, "Width frame's left edge"},
    {80, 16, WHITE, "Width box's top left"},
    {136, 32, WHITE, "Width box's bottom right"},
    {138, 24, PANEL_GRAY, "right of the Width frame"},
    {79, 47, PANEL_GRAY, "where the Height frame would be"},
    {80, 48, WHITE, "Height box's top left"},
    {136, 64, WHITE, "Height box's bottom right"},
    {137, 65, PANEL_GRAY, "below right of the Height box"},
    {80, 80, WHITE, "Ratio W box's top left"},
    {136, 96, WHITE, "Ratio W box's bottom right"},
    {80, 112, WHITE, "Ratio H box's top left"},
    {136, 128, WHITE, "Ratio H box's bottom right"},
    {80, 129, PANEL_GRAY, "below the Ratio H box"},
};

struct TextLine {
    int row;
    int column;
    const char* text;
    uint32_t background;
};

const TextLine PANEL_TEXTS[] = {
    {2, 2, "Width:", PANEL_GRAY},
    {4, 2, "Height:", PANEL_GRAY},
    {6, 2, "Ratio W:", PANEL_GRAY},
    {8, 2, "Ratio H:", PANEL_GRAY},
    {12, 2, "Press Alt + Enter to return from full", PANEL_GRAY},
    {13, 2, "screen mode.", PANEL_GRAY},
    {14, 2, "Press Q to quit.", PANEL_GRAY},
    {2, 11, "       ", WHITE},  // the Width box, empty
    {4, 11, "1      ", WHITE},  // the height worked out from no width yet
    {6, 11, "       ", WHITE},
    {8, 11, "       ", WHITE},
};

TEST_F(WindowTest, ShowsThePanel) {
    // The height shows on the first pass; the frame presented first may
    // precede it.
    EXPECT_TRUE(WaitFor([&] { return session.CellMatchesGlyph(4, 11, '1', BLACK, WHITE); }));
    const Picture picture = session.Capture();
    ASSERT_EQ(picture.width, 320);
    ASSERT_EQ(picture.height, 240);
    for (const Point& point : PANEL_POINTS) {
        EXPECT_EQ(picture.At(point.x, point.y), point.colour)
            << point.what << " at (" << point.x << ", " << point.y << ")";
    }
    for (const TextLine& line : PANEL_TEXTS) {
        EXPECT_TRUE(
            session.CellsMatchText(line.row, line.column, line.text, BLACK, line.background))
            << "\"" << line.text << "\" at row " << line.row << ", column " << line.column;
    }
    // The credit line: 28 characters from column 2, a smiling face last.
    EXPECT_TRUE(session.CellMatchesGlyph(11, 29, 1, BLACK, PANEL_GRAY));
    EXPECT_TRUE(session.CellMatchesGlyph(11, 30, ' ', BLACK, PANEL_GRAY));
}

// With no window manager, as here, the window covers the screen by itself;
// the picture changes, and must come back.
TEST_F(WindowTest, AltEnterSwitchesToFullScreenAndBackKeepingThePictureAndQueuingNothing) {
    const Picture before = session.Capture();
    session.PressKey(XK_Return, {XK_Alt_L});
    EXPECT_TRUE(WaitFor([&] { return !(session.Capture() == before); })) << "no full screen";
    session.PressKey(XK_Return, {XK_Alt_L});
    EXPECT_TRUE(WaitFor([&] { return session.Capture() == before; })) << "no way back";
    EXPECT_EQ(session.ClientWidth(), 320);
    EXPECT_EQ(session.ClientHeight(), 240);
    // A key queued by either switch would come before this one in the entry.
    session.TypeText("7");
    EXPECT_TRUE(WaitFor([&] { return session.CellMatchesGlyph(4, 11, '7', BLACK, WHITE); }));
    EXPECT_TRUE(session.CellsMatchText(2, 11, "7      ", BLACK, WHITE));
}

struct QuitCase {
    const char* name;
    std::function<void(XSession&)> quit;
};

class QuitTest : public WindowTest, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(QuitTest, EndsTheProgramWithStatusZero) {
    GetParam().quit(session);
    EXPECT_EQ(session.WaitForExit(), 0) << session.ProgramOutput();
}

INSTANTIATE_TEST_SUITE_P(
    Ways, QuitTest,
    ::testing::Values(QuitCase{"LowerQ", [](XSession& s) { s.TypeText("q"); }},
                      QuitCase{"UpperQ", [](XSession& s) { s.TypeText("Q"); }},
                      QuitCase{"QAfterDigits", [](XSession& s) { s.TypeText("12q"); }},
                      QuitCase{"CloseRequest", [](XSession& s) { s.SendCloseRequest(); }},
                      QuitCase{"AltF4", [](XSession& s) { s.PressKey(XK_F4, {XK_Alt_L}); }}),
    [](const ::testing::TestParamInfo<QuitCase>& info) { return info.param.name; });

struct NoDisplayCase {
    const char* name;
    const char* display;  // "DISPLAY=..." or "DISPLAY" to remove it
};

class NoDisplayTest : public ::testing::TestWithParam<NoDisplayCase> {};

// Without a window the program could neither be seen nor quit: it says why
// on one line and stops.
TEST_P(NoDisplayTest, EndsWithStatusOneAndOneLineOfReason) {
    ChildProcess program;
    std::string error;
    ASSERT_TRUE(program.Start(
        {KESTRUM_BINARY},
        {GetParam().display, "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "KESTRUM_BACKEND"}, error))
        << error;
    EXPECT_EQ(program.WaitForExit(DEFAULT_TIMEOUT), 1);
    const std::string output = program.Output();
    EXPECT_EQ(output.rfind("kestrum: ", 0), 0u) << output;
    EXPECT_EQ(output.find('\n'), output.size() - 1) << output;
}

INSTANTIATE_TEST_SUITE_P(Cases, NoDisplayTest,
                         ::testing::Values(NoDisplayCase{"Unset", "DISPLAY"},
                                           NoDisplayCase{"Unreachable", "DISPLAY=:65000"}),
                         [](const ::testing::TestParamInfo<NoDisplayCase>& info) {
                             return info.param.name;
                         });

}  // namespace
