// The program on Wayland, the same checks under each compositor that can
// run them: sway, weston (headless without a seat, and on an X server with
// one) and mutter. Keys come from the devices each lets a test make, pixels
// from its screenshots, where it takes them.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "cage_session.h"
#include "compositor_session.h"
#include "kwin_session.h"
#include "mutter_session.h"
#include "panel_view.h"
#include "screen/title_bar.h"
#include "sway_session.h"
#include "weston_session.h"
#include "x_session.h"

namespace {

constexpr const char* APP_ID = "org.kestrum.Kestrum";
constexpr const char* TITLE = "Oru\u2019s Kestrum";
constexpr std::chrono::milliseconds CLIPBOARD_PACE{200};
// Past every compositor's repeat delay (sway's 600 ms, mutter's 500), for
// a few repeats at their rates.
constexpr std::chrono::milliseconds KEY_HELD{1200};

// What another client reads from the clipboard. Where the compositor lets
// only the focused client read it, wl-paste takes the focus for the while;
// the program gets it back.
std::string ReadClipboard(CompositorSession& session) {
    const std::string text = RunTool({"wl-paste", "--no-newline"}, session.ClientEnvironment());
    session.Refocus();
    return text;
}

// Where wl-paste takes the focus for a moment, as wl-copy must once to
// offer its text, asked at once and over and over it could keep wl-copy
// from ever getting it: it is asked at a person's pace. `before` runs ahead
// of each reading.
::testing::AssertionResult ClipboardComesToHold(CompositorSession& session, const std::string& text,
                                                const std::function<void()>& before = {}) {
    std::string held;
    const auto deadline = std::chrono::steady_clock::now() + DEFAULT_TIMEOUT;
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(CLIPBOARD_PACE);
        if (before) {
            before();
        }
        if ((held = ReadClipboard(session)) == text) {
            return ::testing::AssertionSuccess();
        }
    }
    return ::testing::AssertionFailure() << "the clipboard holds " << held;
}

// Ratio W 16, ratio H 9, width 1920, selected with Tab from the start on
// the width, and typed a key a pass at most, as a person would.
void TypeProportion(CompositorSession& session) {
    for (const char* step : {"\t", "\t", "16", "\t", "9", "\t", "1920"}) {
        if (step[0] == '\t') {
            session.PressKey(XKB_KEY_Tab);
        } else {
            session.TypeText(step);
        }
    }
}

// The program's picture on X11 after `type` ran there: what every
// compositor must show pixel for pixel.
Picture X11Picture(const std::function<void(XSession&)>& type = {}) {
    XSession x11;
    if (!x11.Launch(KESTRUM_BINARY, {"KESTRUM_BACKEND"})) {
        return Picture();
    }
    if (type) {
        type(x11);
    }
    Picture picture = x11.Capture();
    x11.TypeText("q");
    x11.WaitForExit();
    return picture;
}

// Each pixel a square of factor by factor.
Picture Enlarged(const Picture& picture, int factor) {
    Picture enlarged;
    enlarged.width = factor * picture.width;
    enlarged.height = factor * picture.height;
    for (int y = 0; y < enlarged.height; ++y) {
        for (int x = 0; x < enlarged.width; ++x) {
            enlarged.pixels.push_back(picture.At(x / factor, y / factor));
        }
    }
    return enlarged;
}

// The picture centred on a black screen of width by height.
Picture OnBlack(const Picture& picture, int width, int height) {
    Picture screen;
    screen.width = width;
    screen.height = height;
    screen.pixels.assign(static_cast<size_t>(width) * height, BLACK);
    const int left = (width - picture.width) / 2;
    const int top = (height - picture.height) / 2;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            screen.pixels[static_cast<size_t>(top + y) * width + left + x] = picture.At(x, y);
        }
    }
    return screen;
}

// The pixels where two pictures of one size differ, for a failure message.
int DifferingPixels(const Picture& shown, const Picture& expected) {
    if (shown.width != expected.width || shown.height != expected.height) {
        return -1;
    }
    int count = 0;
    for (size_t i = 0; i < shown.pixels.size(); ++i) {
        count += shown.pixels[i] != expected.pixels[i] ? 1 : 0;
    }
    return count;
}

// Whether `part` shows somewhere in `whole`, pixel for pixel.
bool Contains(const Picture& whole, const Picture& part) {
    for (int top = 0; top + part.height <= whole.height; ++top) {
        for (int left = 0; left + part.width <= whole.width; ++left) {
            bool same = true;
            for (int y = 0; same && y < part.height; ++y) {
                for (int x = 0; same && x < part.width; ++x) {
                    same = whole.At(left + x, top + y) == part.At(x, y);
                }
            }
            if (same) {
                return true;
            }
        }
    }
    return false;
}

class EveryCompositor : public ::testing::TestWithParam<Compositor> {
  protected:
    std::unique_ptr<CompositorSession> session = MakeSession(GetParam());
};

// The decoration is the compositor's where it offers to draw one (sway),
// the program's own where it does not; nothing of SDL, OpenGL or a
// decoration library is loaded anywhere, nor the X11 backend.
TEST_P(EveryCompositor, ShowsAtItsSizeWithDecorationTitleAndAppId) {
    ASSERT_TRUE(session->Launch());
    View view;
    ASSERT_TRUE(session->FindView(view));
    EXPECT_TRUE(view.floating) << "a tiling compositor must float a fixed-size window";
    EXPECT_EQ(view.width, 320);
    EXPECT_EQ(view.height, 240);
    EXPECT_TRUE(view.decorated);
    EXPECT_EQ(view.appId, APP_ID);
    EXPECT_EQ(view.title, TITLE);
    const pid_t program = session->ProgramPid();
    EXPECT_TRUE(MapsFile(program, "kestrum-wayland.so"));
    EXPECT_FALSE(MapsFile(program, "kestrum-x11.so"));
    for (const char* library :
         {"libSDL", "libEGL", "libGL", "kestrum-sdl", "libdecor", "libcairo"}) {
        EXPECT_FALSE(MapsFile(program, library)) << library;
    }
}

// Ctrl+C in the terminal and `kill` act as the close button.
TEST_P(EveryCompositor, SigtermAndSigintEndWithStatusZero) {
    for (const int signal : {SIGTERM, SIGINT}) {
        std::unique_ptr<CompositorSession> run = MakeSession(GetParam());
        ASSERT_TRUE(run->Launch());
        kill(run->ProgramPid(), signal);
        EXPECT_EQ(run->WaitForExit(), 0) << strsignal(signal) << ": " << run->ProgramOutput();
        EXPECT_EQ(run->ProgramOutput(), "");
    }
}

TEST_P(EveryCompositor, LostCompositorEndsWithStatusOneAndOneLine) {
    ASSERT_TRUE(session->Launch());
    session->KillCompositor();
    EXPECT_EQ(session->WaitForExit(), 1);
    const std::string output = session->ProgramOutput();
    EXPECT_EQ(output, "kestrum: lost the connection to the Wayland compositor\n");
}

// A compositor that stops answering keeps no signal from ending the program.
TEST(StoppedCompositor, SigtermAndSigintStillEndWithStatusZero) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SwaySession session;
        ASSERT_TRUE(session.Launch());
        session.StopCompositor(true);
        kill(session.ProgramPid(), signal);
        EXPECT_EQ(session.WaitForExit(), 0) << strsignal(signal);
        session.StopCompositor(false);
    }
}

// Whether `pid` has a handler of its own for `signal`.
bool CatchesSignal(pid_t pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("SigCgt:", 0) == 0) {
            return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1) & 1) != 0;
        }
    }
    return false;
}

// Nor one that came while the window was opening, with no X display to
// try after: it ends the program there and then.
TEST(StoppedCompositor, ASignalWhileTheWindowOpensEndsWithStatusZero) {
    SwaySession session;
    ASSERT_TRUE(session.Start());
    session.StopCompositor(true);
    ASSERT_TRUE(session.StartProgram());
    const pid_t program = session.ProgramPid();
    ASSERT_TRUE(WaitFor([&] {
        return MapsFile(program, "kestrum-wayland.so") && CatchesSignal(program, SIGTERM);
    })) << session.ProgramOutput();
    kill(program, SIGTERM);
    EXPECT_EQ(session.WaitForExit(), 0) << session.ProgramOutput();
    session.StopCompositor(false);
}

INSTANTIATE_TEST_SUITE_P(Compositors, EveryCompositor,
                         ::testing::Values(Compositor::SWAY, Compositor::WESTON,
                                           Compositor::WESTON_SEATED, Compositor::MUTTER,
                                           Compositor::MUTTER_NESTED, Compositor::KWIN),
                         [](const auto& info) { return NameOf(info.param); });

// Compositors that show a test their pictures.
class PicturedCompositor : public ::testing::TestWithParam<Compositor> {
  protected:
    std::unique_ptr<CompositorSession> session = MakeSession(GetParam());
    bool seated = GetParam() != Compositor::WESTON;
};

// Typed into, the picture changes in a few places: each must reach the
// screen, the unchanged rest stay as it was.
TEST_P(PicturedCompositor, PictureIsTheX11OnePixelForPixel) {
    const Picture started = X11Picture();
    ASSERT_EQ(started.width, 320);
    ASSERT_TRUE(session->Launch());
    Picture shown;
    EXPECT_TRUE(WaitFor([&] { return (shown = session->Capture()) == started; }))
        << DifferingPixels(shown, started) << " pixels differ";
    if (!seated) {
        return;
    }
    const Picture typed = X11Picture([](XSession& x11) {
        x11.TypeText("1920");
        x11.PressKey(XKB_KEY_Tab);
        x11.TypeText("3");
        EventuallyShows(x11, HEIGHT_BOX, "3");
    });
    session->TypeText("1920");
    session->PressKey(XKB_KEY_Tab);
    session->TypeText("3");
    EXPECT_TRUE(WaitFor([&] { return (shown = session->Capture()) == typed; }))
        << DifferingPixels(shown, typed) << " pixels differ";
}

// At output scale 2 the window keeps its size in the layout, and each
// picture pixel is a square of two by two output pixels.
TEST_P(PicturedCompositor, OutputScaleTwoDoublesThePicture) {
    const Picture doubled = Enlarged(X11Picture(), 2);
    ASSERT_TRUE(session->Start(2));
    ASSERT_TRUE(session->Launch());
    View view;
    ASSERT_TRUE(session->FindView(view));
    EXPECT_EQ(view.width, 320);
    EXPECT_EQ(view.height, 240);
    Picture shown;
    EXPECT_TRUE(WaitFor([&] { return (shown = session->Capture()) == doubled; }))
        << shown.width << "x" << shown.height << ", " << DifferingPixels(shown, doubled)
        << " pixels differ";
}

INSTANTIATE_TEST_SUITE_P(Compositors, PicturedCompositor,
                         ::testing::Values(Compositor::SWAY, Compositor::WESTON,
                                           Compositor::WESTON_SEATED, Compositor::MUTTER_NESTED),
                         [](const auto& info) { return NameOf(info.param); });

// Compositors with a seat a test can type on.
class SeatedCompositor : public ::testing::TestWithParam<Compositor> {
  protected:
    std::unique_ptr<CompositorSession> session = MakeSession(GetParam());
    bool pictured = GetParam() != Compositor::MUTTER;
};

// Read back through the clipboard, where the compositor shows no pictures.
TEST_P(SeatedCompositor, KeysAloneGiveTheProportion) {
    ASSERT_TRUE(session->Launch());
    TypeProportion(*session);
    if (pictured) {
        EXPECT_TRUE(EventuallyShows(*session, HEIGHT_BOX, "1080"));
    }
    session->PressKey(XKB_KEY_c, {XKB_MOD_NAME_CTRL});
    EXPECT_TRUE(ClipboardComesToHold(*session, "1920x1080"));
    session->TypeText("q");
    EXPECT_EQ(session->WaitForExit(), 0) << session->ProgramOutput();
    EXPECT_EQ(session->ProgramOutput(), "") << "nothing to complain of";
}

// Another client's text is pasted and stays that client's (wl-copy serves
// in the foreground while it holds the selection) until the program copies;
// the width pasted keeps the ratio, so what the program copies back is its
// own, a size. wl-copy offers its text before the program starts: mutter gives no
// new window the focus wl-copy needs for that once someone typed.
TEST_P(SeatedCompositor, ClipboardBothWays) {
    ASSERT_TRUE(session->Start());
    ChildProcess copy;
    std::string error;
    ASSERT_TRUE(
        copy.Start({"wl-copy", "--foreground", "1280"}, session->ClientEnvironment(), error))
        << error;
    ASSERT_TRUE(ClipboardComesToHold(*session, "1280"));
    ASSERT_TRUE(session->Launch());
    for (const char* step : {"\t", "\t", "16", "\t", "9", "\t"}) {
        if (step[0] == '\t') {
            session->PressKey(XKB_KEY_Tab);
        } else {
            session->TypeText(step);
        }
    }
    session->PressKey(XKB_KEY_v, {XKB_MOD_NAME_CTRL});
    if (pictured) {
        EXPECT_TRUE(EventuallyShows(*session, WIDTH_BOX, "1280"));
        EXPECT_TRUE(EventuallyShows(*session, HEIGHT_BOX, "720"));
    }
    EXPECT_TRUE(copy.Running()) << "the paste took the selection";
    EXPECT_EQ(ReadClipboard(*session), "1280");
    // Copied until the copy shows the paste applied: without pictures, that
    // is when it is seen.
    EXPECT_TRUE(ClipboardComesToHold(*session, "1280x720",
                                     [&] { session->PressKey(XKB_KEY_c, {XKB_MOD_NAME_CTRL}); }));
    EXPECT_EQ(copy.WaitForExit(DEFAULT_TIMEOUT), 0) << "wl-copy gave up the selection";
    session->TypeText("q");
    EXPECT_EQ(session->WaitForExit(), 0) << session->ProgramOutput();
}

// Full screen shows the picture at the largest whole factor that fits 1280
// by 1024, 4, centred on black; back, the window is as it was. Twice, with
// a key typed in full screen the second time, so that each of the two
// buffers goes through the switch both ways and is drawn again after it.
TEST_P(SeatedCompositor, AltEnterGoesFullScreenAndBack) {
    // sway hides the arrow, which is in a capture of the whole output.
    const bool pointerHidden = GetParam() == Compositor::SWAY;
    // The bars' corners, and the picture's with the bevel in them.
    const std::array<std::pair<int, int>, 8> CORNERS = {
        {{0, 0}, {1279, 31}, {0, 992}, {1279, 1023}, {0, 32}, {1279, 32}, {0, 991}, {1279, 991}}};
    Picture started;
    Picture typed;
    if (pictured) {
        started = X11Picture();
        typed = X11Picture([](XSession& x11) {
            x11.PressKey(XKB_KEY_Tab);
            x11.TypeText("7");
            EventuallyShows(x11, HEIGHT_BOX, "7");
        });
    }
    ASSERT_TRUE(session->Launch());
    for (int round = 0; round < 2; ++round) {
        session->PressKey(XKB_KEY_Return, {XKB_MOD_NAME_ALT});
        View view;
        ASSERT_TRUE(WaitFor([&] { return session->FindView(view) && view.fullScreen; })) << round;
        if (round == 1) {
            session->PressKey(XKB_KEY_Tab);
            session->TypeText("7");
        }
        const Picture& expected = round == 0 ? started : typed;
        Picture shown;
        const Picture screen = OnBlack(Enlarged(expected, 4), 1280, 1024);
        if (pictured && pointerHidden) {
            EXPECT_TRUE(WaitFor([&] { return (shown = session->Capture()) == screen; }))
                << round << ": " << DifferingPixels(shown, screen) << " pixels differ";
        } else if (pictured) {
            // The bars and the picture's corners, clear of weston's arrow,
            // which it shows where the pointer last was.
            EXPECT_TRUE(WaitFor([&] {
                shown = session->Capture();
                return shown.width == 1280 && shown.height == 1024 &&
                       std::all_of(CORNERS.begin(), CORNERS.end(), [&](const auto& corner) {
                           return shown.At(corner.first, corner.second) ==
                                  screen.At(corner.first, corner.second);
                       });
            })) << round;
        }
        session->PressKey(XKB_KEY_Return, {XKB_MOD_NAME_ALT});
        EXPECT_TRUE(WaitFor([&] {
            return session->FindView(view) && !view.fullScreen && view.width == 320 &&
                   view.height == 240 && view.floating;
        })) << round
            << ": " << view.width << "x" << view.height;
        if (pictured) {
            EXPECT_TRUE(WaitFor([&] { return (shown = session->Capture()) == expected; }))
                << round << ": " << DifferingPixels(shown, expected) << " pixels differ";
        }
    }
    session->PressKey(XKB_KEY_c, {XKB_MOD_NAME_CTRL});
    EXPECT_TRUE(ClipboardComesToHold(*session, "7x7")) << "keys still reach it";
    session->TypeText("q");
    EXPECT_EQ(session->WaitForExit(), 0) << session->ProgramOutput();
}

// The compositor sends one press and one release; the program repeats the
// key held at the compositor's rate, and stops when it is let go: a 7
// typed after the Backspace held stays alone. Where the compositor shows
// no pictures the clipboard tells, but only of the repeat: the copies that
// read it press keys, which a key repeating after its release would hide.
TEST_P(SeatedCompositor, HeldKeyRepeatsUntilReleased) {
    ASSERT_TRUE(session->Launch());
    session->TypeText("9999");
    if (pictured) {
        ASSERT_TRUE(EventuallyShows(*session, WIDTH_BOX, "9999"));
    }
    session->HoldKey(XKB_KEY_BackSpace, true);
    std::this_thread::sleep_for(KEY_HELD);
    session->HoldKey(XKB_KEY_BackSpace, false);
    session->TypeText("7");
    if (pictured) {
        ASSERT_TRUE(EventuallyShows(*session, WIDTH_BOX, "7"));
        std::this_thread::sleep_for(KEY_HELD);
        EXPECT_TRUE(EventuallyShows(*session, WIDTH_BOX, "7")) << "a key let go still repeats";
    }
    EXPECT_TRUE(ClipboardComesToHold(*session, "7x7",
                                     [&] { session->PressKey(XKB_KEY_c, {XKB_MOD_NAME_CTRL}); }));
    session->TypeText("q");
    EXPECT_EQ(session->WaitForExit(), 0) << session->ProgramOutput();
}

TEST_P(SeatedCompositor, QuitKeyAndCloseButtonEndWithStatusZero) {
    ASSERT_TRUE(session->Launch());
    session->TypeText("Q");
    EXPECT_EQ(session->WaitForExit(), 0) << session->ProgramOutput();
    std::unique_ptr<CompositorSession> closed = MakeSession(GetParam());
    ASSERT_TRUE(closed->Launch());
    closed->SendCloseRequest();
    EXPECT_EQ(closed->WaitForExit(), 0) << closed->ProgramOutput();
}

INSTANTIATE_TEST_SUITE_P(Compositors, SeatedCompositor,
                         ::testing::Values(Compositor::SWAY, Compositor::WESTON_SEATED,
                                           Compositor::MUTTER, Compositor::MUTTER_NESTED),
                         [](const auto& info) { return NameOf(info.param); });

// Compositors whose pointer a test can place.
class PointedCompositor : public ::testing::TestWithParam<Compositor> {
  protected:
    std::unique_ptr<CompositorSession> session = MakeSession(GetParam());
};

TEST_P(PointedCompositor, TypicalUseByClicksAndKeys) {
    ASSERT_TRUE(session->Launch());
    for (const auto& [box, text] : {std::pair{WIDTH_BOX, "1920"}, std::pair{RATIO_W_BOX, "16"},
                                    std::pair{RATIO_H_BOX, "9"}}) {
        session->Click(BOX_X, box.y);
        session->TypeText(text);
        ASSERT_TRUE(EventuallyShows(*session, box, text));
    }
    EXPECT_TRUE(EventuallyShows(*session, HEIGHT_BOX, "1080"));
    EXPECT_TRUE(EventuallyShows(*session, WIDTH_BOX, "1920"));
    session->TypeText("q");
    EXPECT_EQ(session->WaitForExit(), 0) << session->ProgramOutput();
}

INSTANTIATE_TEST_SUITE_P(Compositors, PointedCompositor,
                         ::testing::Values(Compositor::SWAY, Compositor::WESTON_SEATED,
                                           Compositor::MUTTER_NESTED),
                         [](const auto& info) { return NameOf(info.param); });

// The bar the program draws, at `scale` output pixels a picture pixel.
Picture TitleBarPicture(bool active, int scale) {
    Raster drawn;
    DrawTitleBar(drawn, 320, TITLE, active);
    Picture bar;
    bar.width = drawn.width;
    bar.height = drawn.height;
    bar.pixels = drawn.pixels;
    return Enlarged(bar, scale);
}

// Where the compositor draws no title bar, the program draws its own above
// the picture: the title in its glyphs, at the output's scale, in the look
// of a window with the focus, or without it where weston has no seat.
TEST(WestonTitleBar, ShowsTheTitleAtTheOutputsScaleActiveOnlyWithTheFocus) {
    struct BarCase {
        bool seated;
        int outputScale;
    };
    for (const BarCase c : {BarCase{false, 1}, BarCase{true, 1}, BarCase{false, 2}}) {
        WestonSession session(c.seated);
        ASSERT_TRUE(session.Start(c.outputScale));
        ASSERT_TRUE(session.Launch());
        const Picture expected = TitleBarPicture(c.seated, c.outputScale);
        Picture shown;
        EXPECT_TRUE(WaitFor([&] {
            shown = session.CaptureAbove(TITLE_BAR_HEIGHT);
            return shown == expected;
        })) << (c.seated ? "seated" : "headless")
            << " at scale " << c.outputScale << ": " << DifferingPixels(shown, expected)
            << " pixels differ";
    }
}

// mutter draws no title bar for a window that does not ask it for one: the
// program's own shows, at the output's scale, and turns to the look without
// the focus while another window has it.
TEST(MutterTitleBar, ShowsTheTitleAtTheOutputsScaleInactiveBehindAnotherWindow) {
    for (const int scale : {1, 2}) {
        MutterSession session(true);
        ASSERT_TRUE(session.Start(scale));
        ASSERT_TRUE(session.Launch());
        const Picture active = TitleBarPicture(true, scale);
        Picture shown;
        EXPECT_TRUE(WaitFor([&] {
            shown = session.CaptureAbove(TITLE_BAR_HEIGHT);
            return shown == active;
        })) << "at scale "
            << scale << ": " << DifferingPixels(shown, active) << " pixels differ";
    }
    MutterSession session(true);
    ASSERT_TRUE(session.Launch());
    ChildProcess other;
    std::string error;
    ASSERT_TRUE(other.Start({KESTRUM_BINARY}, session.ClientEnvironment(), error)) << error;
    const Picture inactive = TitleBarPicture(false, 1);
    EXPECT_TRUE(WaitFor([&] { return Contains(session.CaptureOutput(), inactive); }))
        << "no bar without the focus beside the other window";
}

// The bar's protocol log: each request on the user's behalf carries the
// serial of the press that asked for it.
uint32_t PressSerialBefore(const std::string& log, size_t at) {
    const size_t button = log.rfind(".button(", at);
    return button == std::string::npos ? 0
                                       : static_cast<uint32_t>(std::stoul(log.substr(button + 8)));
}

uint32_t RequestSerial(const std::string& log, size_t at) {
    const size_t comma = log.find(", ", at);
    return comma == std::string::npos ? 0
                                      : static_cast<uint32_t>(std::stoul(log.substr(comma + 2)));
}

// A drag of the bar moves the window by as much as the pointer went; a
// right click asks for the compositor's window menu at the pointer. The
// session is a seated weston's or a nested mutter's, launched with the
// program's protocol log.
template <typename BarSession>
void ExpectDragMovesTheWindowAndRightClickAsksForTheMenu(BarSession& session) {
    View before;
    ASSERT_TRUE(session.FindView(before));
    session.PointAt(60, -10);
    session.HoldButton(3, true);
    session.HoldButton(3, false);
    size_t menu = std::string::npos;
    ASSERT_TRUE(WaitFor([&] {
        menu = session.ProgramLog().find(".show_window_menu(");
        return menu != std::string::npos;
    }));
    std::string log = session.ProgramLog();
    EXPECT_EQ(RequestSerial(log, menu), PressSerialBefore(log, menu));
    EXPECT_NE(log.find(", 60, -10)", menu), std::string::npos) << log.substr(menu, 80);
    session.HoldButton(1, true);
    // The compositor takes the pointer from the window once it starts the move.
    size_t move = std::string::npos;
    ASSERT_TRUE(WaitFor([&] {
        log = session.ProgramLog();
        move = log.find(".move(");
        return move != std::string::npos && log.find(".leave(", move) != std::string::npos;
    }));
    EXPECT_EQ(RequestSerial(log, move), PressSerialBefore(log, move));
    session.PointAt(60 + 100, -10 + 50);
    session.HoldButton(1, false);
    View after;
    EXPECT_TRUE(WaitFor([&] {
        return session.FindView(after) && after.x == before.x + 100 && after.y == before.y + 50;
    })) << "from ("
        << before.x << ", " << before.y << ") to (" << after.x << ", " << after.y << ")";
}

TEST(WestonTitleBar, ADragMovesTheWindowAndARightClickAsksForTheMenu) {
    WestonSession session(true);
    ASSERT_TRUE(session.Launch({"WAYLAND_DEBUG=client"}));
    ExpectDragMovesTheWindowAndRightClickAsksForTheMenu(session);
}

TEST(MutterTitleBar, ADragMovesTheWindowAndARightClickAsksForTheMenu) {
    MutterSession session(true);
    ASSERT_TRUE(session.Launch());
    ExpectDragMovesTheWindowAndRightClickAsksForTheMenu(session);
}

// The pointer over the bar is outside the picture: a click on the bar's
// bottom rows, right above the Width box, leaves the box selected before.
TEST(WestonTitleBar, AClickOnTheBarSelectsNoBox) {
    WestonSession session(true);
    ASSERT_TRUE(session.Launch());
    session.Click(BOX_X, RATIO_W_BOX.y);
    session.Click(BOX_X, -2);
    session.TypeText("5");
    EXPECT_TRUE(EventuallyShows(session, RATIO_W_BOX, "5"));
}

// At output scale 2 clicks land where they are seen.
TEST(SwayAtScaleTwo, ClicksLandWhereTheyAreSeen) {
    std::unique_ptr<CompositorSession> session = MakeSession(Compositor::SWAY);
    ASSERT_TRUE(session->Start(2));
    ASSERT_TRUE(session->Launch());
    session->Click(BOX_X, RATIO_W_BOX.y);
    EXPECT_TRUE(WaitFor([&] {
        const Picture shown = session->Capture();
        return !shown.pixels.empty() &&
               shown.At(2 * FRAME_LEFT, 2 * RATIO_W_BOX.y) == HIGHLIGHT_CYAN &&
               shown.At(2 * FRAME_LEFT + 1, 2 * RATIO_W_BOX.y + 1) == HIGHLIGHT_CYAN;
    })) << "a click at a picture point selects the box there";
    session->TypeText("q");
    EXPECT_EQ(session->WaitForExit(), 0) << session->ProgramOutput();
}

// The click that brings the keyboard back to the window also selects the
// box it lands on, though another client holds the keyboard and the
// compositor never hands it over.
TEST(SwayKeyboardElsewhere, AClickSelectsTheBox) {
    std::unique_ptr<CompositorSession> session = MakeSession(Compositor::SWAY);
    ASSERT_TRUE(session->Launch());
    ChildProcess holder;
    std::string error;
    ASSERT_TRUE(holder.Start({KEYBOARD_HOLDER_BINARY}, session->ClientEnvironment(), error))
        << error;
    ASSERT_TRUE(WaitFor([&] { return holder.Output() == "holding\n"; })) << holder.Output();
    session->Click(BOX_X, RATIO_W_BOX.y);
    EXPECT_TRUE(WaitFor([&] {
        const Picture shown = session->Capture();
        return !shown.pixels.empty() && shown.At(FRAME_LEFT, RATIO_W_BOX.y) == HIGHLIGHT_CYAN;
    })) << "the click selected nothing";
}

// Started without its standard streams, the program keeps each on
// /dev/null: the compositor's socket, opened on the lowest free
// descriptor, would otherwise take what the program or a library writes to
// standard error as messages.
TEST(SwayWithoutStandardStreams, KeepsThemOffTheConnection) {
    std::unique_ptr<CompositorSession> session = MakeSession(Compositor::SWAY);
    session->RunUnder({"/bin/sh", "-c", "exec \"$@\" <&- >&- 2>&-", "sh"});
    ASSERT_TRUE(session->Launch());
    for (int fd = 0; fd <= 2; ++fd) {
        const std::string link =
            "/proc/" + std::to_string(session->ProgramPid()) + "/fd/" + std::to_string(fd);
        char target[256] = {};
        const ssize_t length = readlink(link.c_str(), target, sizeof(target) - 1);
        EXPECT_EQ(std::string(target, length > 0 ? length : 0), "/dev/null") << "descriptor " << fd;
    }
    session->TypeText("q");
    EXPECT_EQ(session->WaitForExit(), 0);
}

// The span of `count` pixels, `step` apart from `first`, from the first that
// is not black to the last.
int LitSpan(const Picture& picture, size_t first, size_t step, int count) {
    int from = -1;
    int to = -1;
    for (int i = 0; i < count; ++i) {
        if (picture.pixels[first + i * step] != BLACK) {
            from = from < 0 ? i : from;
            to = i;
        }
    }
    return from < 0 ? 0 : to - from + 1;
}

// At output scale 3 the user's factor is in output pixels, as at any other:
// where 3 does not divide the picture, the surface is a pixel or two
// larger, and holds it centred, black beside it. (sway centres the window
// between the output's pixels and blurs it: the test reads the sizes.)
TEST(SwayAtScaleThree, TheUsersFactorIsInOutputPixels) {
    for (const int factor : {1, 2}) {
        SwaySession session;
        session.UseArguments({"--scale", std::to_string(factor)});
        ASSERT_TRUE(session.Start(3));
        ASSERT_TRUE(session.StartProgram());
        View view;
        EXPECT_TRUE(WaitFor([&] {
            return session.FindView(view) && view.width == (320 * factor + 2) / 3 &&
                   view.height == 80 * factor;
        })) << factor
            << ": the view is " << view.width << "x" << view.height;
    }
}

// Full screen at output scale 3 on 1280 by 1024: the output's own pixels
// hold the picture at 4, though its size in layout units is 426 by 341.
TEST(SwayAtScaleThree, FullScreenTakesTheLargestFactorTheOutputsPixelsHold) {
    SwaySession session;
    ASSERT_TRUE(session.Start(3));
    ASSERT_TRUE(session.Launch());
    session.PressKey(XKB_KEY_Return, {XKB_MOD_NAME_ALT});
    int width = 0;
    int height = 0;
    EXPECT_TRUE(WaitFor([&] {
        const Picture screen = session.CaptureOutput();
        if (screen.width != 1280 || screen.height != 1024) {
            return false;
        }
        width = LitSpan(screen, 512 * 1280, 1, 1280);
        height = LitSpan(screen, 640, 1280, 1024);
        return width >= 1278 && height >= 958 && height <= 962;
    })) << "the picture is "
        << width << "x" << height;
}

// xkb key codes of the keys that give c and v on a US layout.
constexpr uint32_t KEY_C = 54;
constexpr uint32_t KEY_V = 55;

// Ctrl+C and Ctrl+V are the keys that give c and v in the first layout with
// Latin letters on them, where the active one has none; with no such layout,
// the keys that give them on a US one. The virtual keyboard's layout in
// effect is its first.
TEST(SwayKeymaps, CopyAndPasteWhereTheLayoutHasNoLatinLetters) {
    SwaySession session;
    ASSERT_TRUE(session.Launch());
    int width = 100;
    for (const char* layout : {"ru,us", "ru"}) {
        SCOPED_TRACE(layout);
        std::string error;
        ASSERT_TRUE(session.SetKeyboard(layout, "", error)) << error;
        const std::string offered = std::to_string(++width);
        ChildProcess copy;
        ASSERT_TRUE(
            copy.Start({"wl-copy", "--foreground", offered}, session.ClientEnvironment(), error))
            << error;
        ASSERT_TRUE(ClipboardComesToHold(session, offered));
        session.PressKeycode(KEY_V, {XKB_MOD_NAME_CTRL});
        EXPECT_TRUE(EventuallyShows(session, WIDTH_BOX, offered)) << "Ctrl+V";
        EXPECT_TRUE(ClipboardComesToHold(session, offered + "x" + offered, [&] {
            session.PressKeycode(KEY_C, {XKB_MOD_NAME_CTRL});
        })) << "Ctrl+C";
    }
    std::string error;
    ASSERT_TRUE(session.SetKeyboard("us", "", error)) << error;
    session.TypeText("q");
    EXPECT_EQ(session.WaitForExit(), 0) << session.ProgramOutput();
}

// A desktop at a fractional scale shows the picture at the nearest whole
// factor, halves up, the viewport mapping its buffer to the layout's units.
TEST(KWinAtAFractionalScale, ShowsThePictureAtTheNearestWholeFactor) {
    struct Case {
        const char* scale;
        int width;  // of the view, in the layout's units
        int height;
    };
    for (const Case& c : {Case{"1.25", 256, 192}, Case{"1.5", 427, 320}}) {
        KWinSession session;
        ASSERT_TRUE(session.StartAtScale(c.scale));
        ASSERT_TRUE(session.Launch());
        View view;
        EXPECT_TRUE(WaitFor([&] {
            return session.FindView(view) && view.width == c.width && view.height == c.height;
        })) << "at "
            << c.scale << " the view is " << view.width << "x" << view.height;
    }
}

// A kiosk maximises its one window over the output, which the program takes
// as full screen; with no viewport to lay black below the picture, the
// program's buffer covers the output and holds the picture centred on
// black at the largest factor that fits. Where the output is turned, its
// size in the program's coordinates is turned with it.
TEST(CageKiosk, TheMaximisedWindowShowsThePictureCentredAtTheLargestFactor) {
    struct Case {
        int quarterTurns;
        int width;  // of the output as it is turned
        int height;
        int factor;
    };
    const Picture started = X11Picture();
    ASSERT_EQ(started.width, 320);
    for (const Case& c : {Case{1, 720, 1280, 2}, Case{2, 1280, 720, 3}}) {
        CageSession session(c.quarterTurns);
        ASSERT_TRUE(session.StartProgram());
        const Picture screen = OnBlack(Enlarged(started, c.factor), c.width, c.height);
        Picture shown;
        EXPECT_TRUE(WaitFor([&] { return (shown = session.Capture()) == screen; }))
            << c.quarterTurns << " quarter turns: " << shown.width << "x" << shown.height << ", "
            << DifferingPixels(shown, screen) << " pixels differ; the program said "
            << session.ProgramOutput();
    }
}

}  // namespace

// Weston's full-screen shell, for a single client that is the screen, has
// no desktop windows to give: one line says what the compositor lacks, and
// the program ends with status 1.
TEST(WestonFullScreenShell, EndsWithOneLineNamingWhatTheCompositorLacks) {
    WestonSession weston(false, "fullscreen-shell.so");
    ASSERT_TRUE(weston.StartProgram());
    EXPECT_EQ(weston.WaitForExit(), 1);
    EXPECT_EQ(weston.ProgramOutput(),
              "kestrum: cannot open the window: the Wayland compositor offers no desktop windows "
              "(xdg_wm_base)\n");
}

// Where both an X display and a Wayland compositor answer, the program
// opens on Wayland, as the toolkits do; KESTRUM_BACKEND names one of them;
// a Wayland display that does not answer leaves X11, without a word.
class BackendChoice : public ::testing::Test {
  protected:
    std::unique_ptr<CompositorSession> wayland = MakeSession(Compositor::SWAY);
};

TEST_F(BackendChoice, WaylandWhereBothAnswer) {
    ASSERT_TRUE(wayland->Start());
    XSession x11;
    std::vector<std::string> environment = wayland->ClientEnvironment();
    environment.erase(environment.begin());  // the X display stays
    SessionOptions options;
    options.environment = environment;
    ASSERT_TRUE(x11.Start(options));
    View view;
    EXPECT_TRUE(WaitFor([&] { return wayland->FindView(view); }));
    EXPECT_TRUE(MapsFile(x11.ProgramPid(), "kestrum-wayland.so"));
    EXPECT_FALSE(x11.WindowWasCreated());
}

TEST_F(BackendChoice, X11WhereNamedOrWhereWaylandDoesNotAnswer) {
    ASSERT_TRUE(wayland->Start());
    const std::string answering = wayland->ClientEnvironment()[1];  // WAYLAND_DISPLAY=...
    for (const std::vector<std::string>& choice :
         {std::vector<std::string>{answering, "KESTRUM_BACKEND=x11"},
          std::vector<std::string>{"WAYLAND_DISPLAY=/nonexistent"}}) {
        XSession x11;
        ASSERT_TRUE(x11.Launch(KESTRUM_BINARY, choice)) << choice.back();
        EXPECT_TRUE(MapsFile(x11.ProgramPid(), "kestrum-x11.so")) << choice.back();
        EXPECT_FALSE(MapsFile(x11.ProgramPid(), "kestrum-wayland.so")) << choice.back();
        x11.TypeText("q");
        EXPECT_EQ(x11.WaitForExit(), 0) << choice.back();
        EXPECT_EQ(x11.ProgramOutput(), "") << choice.back();
    }
}

// A socket that takes each connection and closes it at once.
class ClosingSocket {
  public:
    ClosingSocket() {
        char directory[] = "/tmp/kestrum-closing-XXXXXX";
        if (mkdtemp(directory) == nullptr) {
            return;
        }
        path_ = std::string(directory) + "/wayland-0";
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        path_.copy(address.sun_path, sizeof(address.sun_path) - 1);
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            listen(fd_, 8) != 0) {
            return;
        }
        closer_ = std::thread([this] {
            while (!stopped_) {
                pollfd waiting = {fd_, POLLIN, 0};
                if (poll(&waiting, 1, 100) > 0) {
                    close(accept(fd_, nullptr, nullptr));
                }
            }
        });
    }
    ClosingSocket(const ClosingSocket&) = delete;
    ClosingSocket& operator=(const ClosingSocket&) = delete;
    ~ClosingSocket() {
        stopped_ = true;
        if (closer_.joinable()) {
            closer_.join();
        }
        close(fd_);
        unlink(path_.c_str());
        rmdir(path_.substr(0, path_.rfind('/')).c_str());
    }
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
    int fd_ = -1;
    std::atomic<bool> stopped_{false};
    std::thread closer_;
};

// Where the Wayland side cannot show the window, X11 shows it, as where no
// compositor is there: a compositor with no desktop windows, a socket that
// closes each connection, a compositor stopped. Which one could not is no
// concern of the user's: nothing is said.
TEST_F(BackendChoice, X11WhereWaylandCannotShowTheWindow) {
    WestonSession fullScreenShell(false, "fullscreen-shell.so");
    ASSERT_TRUE(fullScreenShell.Start());
    ClosingSocket closing;
    ASSERT_TRUE(wayland->Start());
    wayland->StopCompositor(true);
    for (const std::string& display :
         {fullScreenShell.ClientEnvironment()[1], "WAYLAND_DISPLAY=" + closing.Path(),
          wayland->ClientEnvironment()[1]}) {
        XSession x11;
        ASSERT_TRUE(x11.Launch(KESTRUM_BINARY, {display})) << display;
        EXPECT_TRUE(MapsFile(x11.ProgramPid(), "kestrum-x11.so")) << display;
        x11.TypeText("q");
        EXPECT_EQ(x11.WaitForExit(), 0) << display;
        EXPECT_EQ(x11.ProgramOutput(), "") << display;
    }
    wayland->StopCompositor(false);
}

// A name that is not a backend's is refused, and a backend named is the
// only one tried, though an X display answers.
TEST_F(BackendChoice, ANamedBackendIsTheOnlyOneTried) {
    for (const std::string& choice :
         {std::string("KESTRUM_BACKEND=wayland"), std::string("KESTRUM_BACKEND=sdl")}) {
        XSession x11;
        SessionOptions options;
        options.environment = {"WAYLAND_DISPLAY=/nonexistent", choice};
        ASSERT_TRUE(x11.Start(options));
        EXPECT_EQ(x11.WaitForExit(), 1) << choice;
        EXPECT_FALSE(x11.WindowWasCreated()) << choice;
        const std::string output = x11.ProgramOutput();
        EXPECT_EQ(output.rfind("kestrum: cannot open the window: ", 0), 0u) << output;
        EXPECT_EQ(output.find('\n'), output.size() - 1) << output;
    }
}
