// The Windows build under Wine, on a private Xvfb with a window manager:
// Wine's windows are X windows, so the X session drives and reads it as it
// does the X11 build, and the two builds' pictures are compared.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "panel_view.h"
#include "screen/paste.h"
#include "wine_session.h"
#include "x_clipboard.h"
#include "x_session.h"

namespace {

SessionOptions OnX11() {
    SessionOptions options;
    options.manager = WindowManager::OPENBOX;
    return options;
}

// Each picture pixel `factor` screen pixels square, at (left, top) of a
// black `width` by `height`.
Picture Enlarged(const Picture& picture, int factor, int width, int height, int left, int top) {
    Picture large;
    large.width = width;
    large.height = height;
    large.pixels.assign(static_cast<size_t>(width) * height, BLACK);
    for (int y = 0; y < picture.height * factor; ++y) {
        for (int x = 0; x < picture.width * factor; ++x) {
            large.pixels[static_cast<size_t>(top + y) * width + left + x] =
                picture.At(x / factor, y / factor);
        }
    }
    return large;
}

void UseTypically(XSession& session) {
    ASSERT_TRUE(TypeInto(session, WIDTH_BOX, "1920"));
    ASSERT_TRUE(TypeInto(session, RATIO_W_BOX, "16"));
    ASSERT_TRUE(TypeInto(session, RATIO_H_BOX, "9"));
    EXPECT_TRUE(EventuallyShows(session, HEIGHT_BOX, "1080"));
    ASSERT_TRUE(TypeInto(session, HEIGHT_BOX, "1000"));
    EXPECT_TRUE(EventuallyShows(session, WIDTH_BOX, "1778"));
}

TEST(Wine, PicturesEqualTheX11Builds) {
    XSession x11;
    XSession wine;
    ASSERT_TRUE(x11.Launch(OnX11()));
    ASSERT_TRUE(wine.Launch(UnderWine()));
    EXPECT_EQ(wine.ClientWidth(), 320);
    EXPECT_EQ(wine.ClientHeight(), 240);
    EXPECT_EQ(wine.Title(), "Oru\u2019s Kestrum");
    // The first frame may come in parts; the finished one is the X11 build's.
    const Picture first = x11.Capture();
    EXPECT_TRUE(WaitFor([&] { return wine.Capture() == first; })) << "the first picture differs";
    UseTypically(x11);
    UseTypically(wine);
    EXPECT_TRUE(wine.Capture() == x11.Capture()) << "the picture after use differs";
    wine.TypeText("q");
    EXPECT_EQ(wine.WaitForExit(), 0);
    x11.TypeText("q");
    EXPECT_EQ(x11.WaitForExit(), 0);
}

// Pressed and released before the program's next pass, a click still
// selects.
TEST(Wine, AClickWithinOnePassSelects) {
    XSession session;
    ASSERT_TRUE(session.Launch(UnderWine()));
    session.ClickHeld(BOX_X, RATIO_W_BOX.y, std::chrono::milliseconds(0));
    EXPECT_TRUE(WaitFor([&] { return session.PixelAt(FRAME_LEFT, 87) == HIGHLIGHT_CYAN; }));
    session.TypeText("4");
    EXPECT_TRUE(EventuallyShows(session, RATIO_W_BOX, "4"));
    session.TypeText("q");
    EXPECT_EQ(session.WaitForExit(), 0);
}

TEST(Wine, CopyAndPasteThroughTheXClipboard) {
    XSession session;
    ASSERT_TRUE(session.Launch(UnderWine()));
    ASSERT_TRUE(TypeInto(session, WIDTH_BOX, "1280"));
    session.PressKey(XK_c, {XK_Control_L});
    EXPECT_TRUE(WaitFor([&] { return ReadClipboard(session) == "1280x1280"; }))
        << ReadClipboard(session);
    ChildProcess xclip;
    ASSERT_TRUE(Offer(session, "1920x1080", xclip));
    session.Click(BOX_X, WIDTH_BOX.y);
    session.PressKey(XK_v, {XK_Control_L});
    EXPECT_TRUE(EventuallyShows(session, WIDTH_BOX, "1920"));
    EXPECT_TRUE(EventuallyShows(session, RATIO_W_BOX, "16"));
    EXPECT_TRUE(EventuallyShows(session, RATIO_H_BOX, "9"));
    session.TypeText("q");
    EXPECT_EQ(session.WaitForExit(), 0);
}

// Through Wine's X11 driver an X owner that never answers, stops halfway or
// trickles is an owner that renders late and hangs: the window answers at
// once all the same, a copy made meanwhile is served, and the paste is given
// up within its bound.
TEST(Wine, AnOwnerThatHangsFreezesNothing) {
    // Wine's driver gives up on an X owner by itself within about a second,
    // so what this shows is that the copy is served and the window goes on
    // answering, not how soon: the wait is bounded generously.
    const auto bound = DEFAULT_TIMEOUT;
    for (const std::vector<std::string>& how :
         {std::vector<std::string>{"silent"}, std::vector<std::string>{"stalled", "2"},
          std::vector<std::string>{"trickle"}}) {
        SCOPED_TRACE(how.front());
        XSession session;
        ASSERT_TRUE(session.Launch(UnderWine()));
        ASSERT_TRUE(TypeInto(session, WIDTH_BOX, "64"));
        const TextFile text("1920x1080");
        ChildProcess owner;
        ASSERT_TRUE(Own(session, how, text, owner));
        session.PressKey(XK_v, {XK_Control_L});
        ASSERT_TRUE(WaitFor([&] { return Said(owner, "request") >= 1; })) << owner.Output();
        session.TypeText("0");
        EXPECT_TRUE(WaitFor([&] { return BoxShows(session, WIDTH_BOX, "640"); }, bound));
        // Asked while the owner still holds the clipboard, xclip would wait
        // for it: the owner hears first that the copy took it.
        session.PressKey(XK_c, {XK_Control_L});
        EXPECT_TRUE(WaitFor([&] { return Said(owner, "lost") == 1; }, bound)) << owner.Output();
        EXPECT_EQ(ReadClipboard(session), "640x640");
        session.TypeText("1");
        EXPECT_TRUE(WaitFor([&] { return BoxShows(session, WIDTH_BOX, "6401"); }, bound));
        session.TypeText("q");
        EXPECT_EQ(session.WaitForExit(), 0);
    }
}

// A Windows owner that never renders what it promised holds the read in
// GetClipboardData for good: the window answers all the same, the paste
// applies nothing, and a copy made meanwhile, which waits for the read to
// let the clipboard go, keeps the program from ending no longer than a
// paste's bound.
TEST(Wine, AWindowsOwnerThatNeverRendersFreezesNothing) {
    // The owner hangs for good; a busy machine gets a paste's bound again.
    const auto bound = std::chrono::milliseconds(2 * PASTE_PATIENCE_NS / 1000000);
    XSession session;
    ASSERT_TRUE(session.Launch(UnderWine()));
    ASSERT_TRUE(TypeInto(session, WIDTH_BOX, "64"));
    ChildProcess owner;
    std::string error;
    ASSERT_TRUE(
        owner.Start({"wine", WINDOWS_LATE_OWNER},
                    {"WINEPREFIX=" WINE_PREFIX, "WINEDEBUG=-all",
                     "WINEDLLOVERRIDES=mscoree,mshtml=", "DISPLAY=" + session.DisplayName()},
                    error))
        << error;
    ASSERT_TRUE(WaitFor([&] { return Said(owner, "owner") == 1; }, WINE_PATIENCE))
        << owner.Output();
    session.PressKey(XK_v, {XK_Control_L});
    ASSERT_TRUE(WaitFor([&] { return Said(owner, "asked") == 1; })) << owner.Output();
    session.TypeText("0");
    EXPECT_TRUE(WaitFor([&] { return BoxShows(session, WIDTH_BOX, "640"); }, bound));
    session.PressKey(XK_v, {XK_Control_L});
    session.PressKey(XK_c, {XK_Control_L});
    session.TypeText("1");
    EXPECT_TRUE(WaitFor([&] { return BoxShows(session, WIDTH_BOX, "6401"); }, bound));
    session.TypeText("q");
    EXPECT_EQ(session.WaitForExit(), 0);
}

// Full screen shows the picture at the largest whole factor, centred on
// black, and comes back to the window as it was.
void ExpectFullScreenAndBack(XSession& session, const std::function<void()>& enter) {
    const Picture before = session.Capture();
    const Rectangle windowed = session.ClientGeometry();
    enter();
    const Rectangle screen = session.ScreenGeometry();
    const int factor = std::min(screen.width / 320, screen.height / 240);
    const Picture expected =
        Enlarged(before, factor, screen.width, screen.height, (screen.width - 320 * factor) / 2,
                 (screen.height - 240 * factor) / 2);
    EXPECT_TRUE(WaitFor([&] { return session.IsFullScreen() && session.Capture() == expected; }))
        << "no full screen at factor " << factor << ": " << session.ClientGeometry();
    session.PressKey(XK_Return, {XK_Alt_L});
    EXPECT_TRUE(WaitFor([&] {
        return session.ClientGeometry() == windowed && session.Capture() == before;
    })) << "not back: "
        << session.ClientGeometry() << " against " << windowed;
}

TEST(Wine, AltEnterSwitchesToFullScreenAndBack) {
    XSession session;
    ASSERT_TRUE(session.Launch(UnderWine()));
    // Wine hands the keyboard to its window in its own time: a digit shown
    // says keys have reached the program.
    session.TypeText("7");
    ASSERT_TRUE(EventuallyShows(session, WIDTH_BOX, "7"));
    ExpectFullScreenAndBack(session, [&] { session.PressKey(XK_Return, {XK_Alt_L}); });
    session.TypeText("q");
    EXPECT_EQ(session.WaitForExit(), 0);
}

TEST(Wine, ScaleTwoDoublesEveryPixel) {
    XSession x11;
    XSession wine;
    ASSERT_TRUE(x11.Launch(OnX11()));
    ASSERT_TRUE(wine.Launch(UnderWine({"--scale", "2"})));
    const Picture expected = Enlarged(x11.Capture(), 2, 640, 480, 0, 0);
    EXPECT_TRUE(WaitFor([&] { return wine.Capture() == expected; })) << wine.ClientGeometry();
    wine.TypeText("q");
    EXPECT_EQ(wine.WaitForExit(), 0);
}

struct Ending {
    const char* name;
    std::function<void(XSession&)> end;
};

class WineEnding : public ::testing::TestWithParam<Ending> {};

TEST_P(WineEnding, EndsWithStatusZero) {
    XSession session;
    ASSERT_TRUE(session.Launch(UnderWine()));
    GetParam().end(session);
    EXPECT_EQ(session.WaitForExit(), 0) << session.ProgramOutput();
}

INSTANTIATE_TEST_SUITE_P(
    Wine, WineEnding,
    ::testing::Values(Ending{"CloseButton", [](XSession& session) { session.RequestClose(); }},
                      Ending{"AltF4",
                             [](XSession& session) { session.PressKey(XK_F4, {XK_Alt_L}); }},
                      Ending{"Q", [](XSession& session) { session.TypeText("q"); }}),
    [](const ::testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });

std::vector<std::string> WineEnvironment(const XSession& session) {
    return {"WINEPREFIX=" WINE_PREFIX, "WINEDEBUG=-all",
            "WINEDLLOVERRIDES=mscoree,mshtml=", "DISPLAY=" + session.DisplayName()};
}

// At log-off Windows asks, then ends the session and the process with it:
// the program agrees and ends with status 0 at once. A copy made just
// before, still waiting for the clipboard another program held, lands and
// outlives the program, ended so or by its quit key.
TEST(Wine, ACopyOnItsWayOutlivesTheProgram) {
    for (const bool sessionEnds : {true, false}) {
        SCOPED_TRACE(sessionEnds ? "the session's end" : "the quit key");
        XSession session;
        ASSERT_TRUE(session.Launch(UnderWine()));
        ASSERT_TRUE(TypeInto(session, WIDTH_BOX, "1280"));
        std::vector<std::string> arguments = {"wine", WINDOWS_SESSION_END, "--hold-clipboard"};
        if (!sessionEnds) {
            arguments.push_back("--keep-session");
        }
        ChildProcess holder;
        std::string error;
        ASSERT_TRUE(holder.Start(arguments, WineEnvironment(session), error)) << error;
        ASSERT_TRUE(WaitFor([&] { return Said(holder, "holding") == 1; }, WINE_PATIENCE))
            << holder.Output();
        session.PressKey(XK_c, {XK_Control_L});
        if (!sessionEnds) {
            session.TypeText("q");
        }
        EXPECT_EQ(session.WaitForExit(), 0) << holder.Output();
        EXPECT_EQ(holder.WaitForExit(WINE_PATIENCE), 0);
        EXPECT_EQ(Said(holder, "answered 1"), sessionEnds ? 1 : 0) << holder.Output();
        EXPECT_EQ(ReadClipboard(session), "1280x1280");
    }
}

// What follows `prefix` on each line of `output` that starts with it.
std::vector<std::string> LinesAfter(const std::string& output, const std::string& prefix) {
    std::vector<std::string> found;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.compare(0, prefix.size(), prefix) == 0) {
            found.push_back(line.substr(prefix.size()));
        }
    }
    return found;
}

struct ErrorStart {
    const char* name;
    std::vector<std::string> how;  // the starter's options and the program's arguments
    const char* status;
    const char* told;  // the start of what the box or the console says
};

class WineErrorStart : public ::testing::TestWithParam<ErrorStart> {};

// Started as the Start menu starts it, with no console to tell, an error
// that ends the program is told in one message box in the words standard
// error has for it, and the program ends with its status once the box is
// dismissed. Given a console as standard error, it tells that instead and
// shows no box.
TEST_P(WineErrorStart, IsToldInABoxWhereNoConsoleIs) {
    for (const bool console : {false, true}) {
        SCOPED_TRACE(console ? "a console" : "no console");
        SessionOptions options = UnderWine();
        options.arguments = {WINDOWS_DETACHED_START};
        if (console) {
            options.arguments.push_back("--console");
        }
        options.arguments.insert(options.arguments.end(), GetParam().how.begin(),
                                 GetParam().how.end());
        XSession session;
        ASSERT_TRUE(session.Start(options));
        ASSERT_EQ(session.WaitForExit(2 * WINE_PATIENCE), 0) << session.ProgramOutput();
        const std::string output = session.ProgramOutput();
        EXPECT_EQ(LinesAfter(output, "status "), std::vector<std::string>{GetParam().status})
            << output;
        const std::vector<std::string> boxes = LinesAfter(output, "box ");
        const std::vector<std::string> told = console ? LinesAfter(output, "console ") : boxes;
        EXPECT_EQ(boxes.size(), console ? 0U : 1U) << output;
        ASSERT_FALSE(told.empty()) << output;
        EXPECT_EQ(told[0].compare(0, std::strlen(GetParam().told), GetParam().told), 0) << told[0];
    }
}

INSTANTIATE_TEST_SUITE_P(
    Wine, WineErrorStart,
    ::testing::Values(ErrorStart{"WindowRefused",
                                 {"--refuse-window", "Z:" WINDOWS_PROGRAM},
                                 "1",
                                 "kestrum: cannot open the window: creating the window failed"},
                      ErrorStart{
                          "ScaleOutOfRange",
                          {"Z:" WINDOWS_PROGRAM, "--scale", "9"},
                          "2",
                          "kestrum: invalid scale '9': it must be a whole number from 1 to 8"}),
    [](const ::testing::TestParamInfo<ErrorStart>& info) { return std::string(info.param.name); });

// A program of the GUI subsystem still answers on the standard output it
// was given.
TEST(Wine, VersionReachesStandardOutput) {
    ChildProcess wine;
    std::string error;
    ASSERT_TRUE(wine.Start({"wine", WINDOWS_PROGRAM, "--version"},
                           {"WINEPREFIX=" WINE_PREFIX, "WINEDEBUG=-all",
                            "WINEDLLOVERRIDES=mscoree,mshtml=", "DISPLAY"},
                           error))
        << error;
    EXPECT_EQ(wine.WaitForExit(WINE_PATIENCE), 0);
    EXPECT_EQ(wine.Output(), "kestrum " KESTRUM_VERSION "\r\n");  // in the C runtime's text mode
}

}  // namespace
