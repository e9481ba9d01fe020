// The program on Wayland: a headless sway of the test's own, keys from a
// virtual keyboard, clicks from a virtual pointer, pixels from screenshots.
#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon.h>

#include <string>

#include "panel_view.h"
#include "sway_session.h"

namespace {

bool ShowsInBox(SwaySession& session, const Box& box, const std::string& text) {
    const size_t blanks = text.size() < BOX_CELLS ? BOX_CELLS - text.size() : 0;
    return WaitFor([&] {
        return session.CellsMatchText(box.textRow, VALUE_COLUMN, text + std::string(blanks, ' '),
                                      BLACK, WHITE);
    });
}

::testing::AssertionResult TypeInto(SwaySession& session, const Box& box, const std::string& text) {
    session.Click(BOX_X, box.y);
    session.Input().TypeText(text);
    if (!ShowsInBox(session, box, text)) {
        return ::testing::AssertionFailure() << "the box does not show " << text;
    }
    return ::testing::AssertionSuccess();
}

TEST(Wayland, FloatsAtItsSizeWithTitleAppIdAndPanel) {
    SwaySession session;
    ASSERT_TRUE(session.Launch());
    View view;
    ASSERT_TRUE(session.FindView(view));
    EXPECT_EQ(view.type, "floating_con") << "a tiling compositor must float a fixed-size window";
    EXPECT_EQ(view.width, 320);
    EXPECT_EQ(view.height, 240);
    EXPECT_EQ(view.appId, "org.kestrum.Kestrum");
    EXPECT_EQ(view.title, "Oru\u2019s Kestrum");
    const Picture picture = session.Capture();
    ASSERT_EQ(picture.width, 320);
    ASSERT_EQ(picture.height, 240);
    EXPECT_EQ(picture.At(0, 20), BEVEL_LIGHT);
    EXPECT_EQ(picture.At(319, 200), BEVEL_DARK);
    EXPECT_EQ(picture.At(FRAME_LEFT, 24), HIGHLIGHT_CYAN) << "Width is selected at the start";
    EXPECT_EQ(picture.At(FRAME_LEFT, 56), PANEL_GRAY);
    EXPECT_TRUE(ShowsInBox(session, HEIGHT_BOX, "1"));
    EXPECT_TRUE(MapsFile(session.ProgramPid(), "kestrum-wayland.so"));
    session.Input().TypeText("q");
    EXPECT_EQ(session.WaitForExit(), 0);
    EXPECT_EQ(session.ProgramOutput(), "") << "nothing to complain of";
}

TEST(Wayland, TypicalUseByClicksAndKeys) {
    SwaySession session;
    ASSERT_TRUE(session.Launch());
    ASSERT_TRUE(TypeInto(session, WIDTH_BOX, "1920"));
    ASSERT_TRUE(TypeInto(session, RATIO_W_BOX, "16"));
    ASSERT_TRUE(TypeInto(session, RATIO_H_BOX, "9"));
    EXPECT_TRUE(ShowsInBox(session, HEIGHT_BOX, "1080"));
    EXPECT_TRUE(ShowsInBox(session, WIDTH_BOX, "1920"));
    session.Input().TypeText("q");
    EXPECT_EQ(session.WaitForExit(), 0) << session.ProgramOutput();
}

TEST(Wayland, CloseRequestEndsWithStatusZero) {
    SwaySession session;
    ASSERT_TRUE(session.Launch());
    session.SendCloseRequest();
    EXPECT_EQ(session.WaitForExit(), 0) << session.ProgramOutput();
}

TEST(Wayland, AltEnterGoesFullScreenAndBack) {
    SwaySession session;
    ASSERT_TRUE(session.Launch());
    session.Input().PressKey(XKB_KEY_Return, {XKB_MOD_NAME_ALT});
    View view;
    ASSERT_TRUE(WaitFor([&] { return session.FindView(view) && view.fullScreen; }));
    // The largest whole factor that fits 1280 by 1024 is 4, centred.
    ASSERT_TRUE(WaitFor([&] {
        const Picture picture = session.Capture();
        return picture.width == 1280 && picture.height == 1024 && picture.At(0, 31) == BLACK &&
               picture.At(0, 32 + 20 * 4) == BEVEL_LIGHT;
    }));
    session.Input().PressKey(XKB_KEY_Return, {XKB_MOD_NAME_ALT});
    EXPECT_TRUE(WaitFor([&] {
        return session.FindView(view) && !view.fullScreen && view.width == 320 &&
               view.height == 240 && view.type == "floating_con";
    })) << view.width
        << "x" << view.height << " " << view.type;
    EXPECT_TRUE(ShowsInBox(session, HEIGHT_BOX, "1"));
    session.Input().TypeText("q");
    EXPECT_EQ(session.WaitForExit(), 0) << session.ProgramOutput();
}

// What another client reads from the clipboard.
std::string ReadClipboard(const SwaySession& session) {
    ChildProcess paste;
    std::string error;
    if (!paste.Start({"wl-paste", "--no-newline"}, session.ClientEnvironment(), error)) {
        return "cannot run wl-paste: " + error;
    }
    paste.WaitForExit(DEFAULT_TIMEOUT);
    return paste.Output();
}

TEST(Wayland, ClipboardBothWays) {
    SwaySession session;
    ASSERT_TRUE(session.Launch());
    ASSERT_TRUE(TypeInto(session, RATIO_W_BOX, "16"));
    ASSERT_TRUE(TypeInto(session, RATIO_H_BOX, "9"));
    ASSERT_TRUE(TypeInto(session, WIDTH_BOX, "1920"));
    ASSERT_TRUE(ShowsInBox(session, HEIGHT_BOX, "1080"));
    session.Input().PressKey(XKB_KEY_c, {XKB_MOD_NAME_CTRL});
    EXPECT_TRUE(WaitFor([&] { return ReadClipboard(session) == "1920x1080"; }))
        << ReadClipboard(session);

    // Served in the foreground until the test ends it.
    ChildProcess copy;
    std::string error;
    ASSERT_TRUE(
        copy.Start({"wl-copy", "--foreground", "1280x720"}, session.ClientEnvironment(), error))
        << error;
    ASSERT_TRUE(WaitFor([&] { return ReadClipboard(session) == "1280x720"; }));
    session.Input().PressKey(XKB_KEY_v, {XKB_MOD_NAME_CTRL});
    EXPECT_TRUE(ShowsInBox(session, WIDTH_BOX, "1280"));
    EXPECT_TRUE(ShowsInBox(session, HEIGHT_BOX, "720"));
    session.Input().TypeText("q");
    EXPECT_EQ(session.WaitForExit(), 0) << session.ProgramOutput();
}

// At output scale 2 the window keeps its size in the layout, and each picture
// pixel is a square of two by two output pixels; clicks land where they are
// seen.
TEST(Wayland, OutputScaleDrawsEachPixelAsASquare) {
    SwaySession session;
    ASSERT_TRUE(session.Start(2));
    ASSERT_TRUE(session.Launch());
    View view;
    ASSERT_TRUE(session.FindView(view));
    EXPECT_EQ(view.width, 320);
    EXPECT_EQ(view.height, 240);
    session.Click(BOX_X, RATIO_W_BOX.y);
    session.Input().TypeText("4");
    const Picture picture = session.Capture();
    ASSERT_EQ(picture.width, 640);
    ASSERT_EQ(picture.height, 480);
    EXPECT_TRUE(WaitFor([&] {
        const Picture shown = session.Capture();
        return shown.At(2 * FRAME_LEFT, 2 * RATIO_W_BOX.y) == HIGHLIGHT_CYAN &&
               shown.At(2 * FRAME_LEFT + 1, 2 * RATIO_W_BOX.y + 1) == HIGHLIGHT_CYAN;
    })) << "a click at a picture point selects the box there";
    bool squares = true;
    for (int y = 0; y < picture.height; y += 2) {
        for (int x = 0; x < picture.width; x += 2) {
            const uint32_t colour = picture.At(x, y);
            squares = squares && picture.At(x + 1, y) == colour && picture.At(x, y + 1) == colour &&
                      picture.At(x + 1, y + 1) == colour;
        }
    }
    EXPECT_TRUE(squares);
    EXPECT_EQ(picture.At(0, 40), BEVEL_LIGHT);
    session.Input().TypeText("q");
    EXPECT_EQ(session.WaitForExit(), 0) << session.ProgramOutput();
}

// Where the graphics stack SDL's Wayland driver loads cannot start, the
// program must not linger without a window: it shows one or says why it
// cannot, on one line, and ends with status 1.
TEST(Wayland, WithoutAccelerationShowsOrSaysWhy) {
    SwaySession session;
    ASSERT_TRUE(session.StartProgram(
        {"__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent.json", "LIBGL_DRIVERS_PATH=/nonexistent"}));
    View view;
    bool shown = false;
    ASSERT_TRUE(WaitFor([&] {
        if (session.FindView(view)) {
            const Picture picture = session.Capture();
            shown = !picture.pixels.empty() && picture.At(0, 20) == BEVEL_LIGHT;
        }
        return shown || !session.ProgramRunning();
    }));
    if (shown) {
        session.Input().TypeText("q");
        EXPECT_EQ(session.WaitForExit(), 0) << session.ProgramOutput();
    } else {
        EXPECT_EQ(session.WaitForExit(), 1);
        const std::string output = session.ProgramOutput();
        EXPECT_EQ(output.find('\n'), output.size() - 1) << output;
        EXPECT_EQ(output.rfind("kestrum: ", 0), 0u) << output;
    }
}

}  // namespace
