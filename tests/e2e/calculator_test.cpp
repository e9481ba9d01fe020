// Typing and clicking in the real window, read back from its pixels.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "panel_view.h"
#include "x_session.h"

namespace {

TEST(Calculator, TypedWidthGivesTheHeight) {
    XSession session;
    ASSERT_TRUE(session.Launch());
    EXPECT_TRUE(EventuallyShows(session, HEIGHT_BOX, "1"));
    session.TypeText("1920");
    EXPECT_TRUE(EventuallyShows(session, WIDTH_BOX, "1920"));
    EXPECT_TRUE(EventuallyShows(session, HEIGHT_BOX, "1920"));
    session.TypeText("q");
    EXPECT_EQ(session.WaitForExit(), 0);
}

TEST(Calculator, TypicalUseByClicksAndKeys) {
    XSession session;
    ASSERT_TRUE(session.Launch());
    ASSERT_TRUE(TypeInto(session, WIDTH_BOX, "1920"));
    ASSERT_TRUE(TypeInto(session, RATIO_W_BOX, "16"));
    ASSERT_TRUE(TypeInto(session, RATIO_H_BOX, "9"));
    EXPECT_TRUE(EventuallyShows(session, HEIGHT_BOX, "1080"));
    EXPECT_TRUE(EventuallyShows(session, WIDTH_BOX, "1920"));
    EXPECT_EQ(session.PixelAt(FRAME_LEFT, 111), HIGHLIGHT_CYAN);
    EXPECT_EQ(session.PixelAt(FRAME_LEFT, 15), PANEL_GRAY);

    ASSERT_TRUE(TypeInto(session, HEIGHT_BOX, "1080"));
    EXPECT_TRUE(EventuallyShows(session, WIDTH_BOX, "1920"));

    ASSERT_TRUE(TypeInto(session, WIDTH_BOX, "1000"));
    EXPECT_TRUE(EventuallyShows(session, HEIGHT_BOX, "562"));  // 562.5, halves to even

    session.TypeText("q");
    EXPECT_EQ(session.WaitForExit(), 0);
}

// The click that activates the window already selects: the focus it brings
// is reported only some time after the click. The test server has no window
// manager to give the focus for a click, so the window takes the keyboard
// itself, and the keys typed next go to the box clicked.
TEST(Calculator, FirstClickSelectsAtOnce) {
    XSession session;
    ASSERT_TRUE(session.Launch());
    // The server queues the loss of the focus to the program ahead of the
    // click that follows it, so the click comes to a window that knows it
    // is not the active one.
    session.Unfocus();
    session.Click(BOX_X, HEIGHT_BOX.y);
    EXPECT_TRUE(WaitFor([&] { return session.PixelAt(FRAME_LEFT, 47) == HIGHLIGHT_CYAN; }));
    session.TypeText("7");
    EXPECT_TRUE(EventuallyShows(session, HEIGHT_BOX, "7")) << "the click gave no keyboard";
    session.TypeText("q");
    EXPECT_EQ(session.WaitForExit(), 0);
}

TEST(Calculator, BackspaceAndIgnoredKeysKeepTheBoxTruthful) {
    XSession session;
    ASSERT_TRUE(session.Launch());
    session.TypeText("12");
    session.PressKey(XK_BackSpace);
    session.PressKey(XK_Left);
    session.PressKey(XK_Return, {XK_Control_L});
    session.PressKey(XK_g, {XK_Control_L});
    session.TypeText("3");
    EXPECT_TRUE(EventuallyShows(session, WIDTH_BOX, "13"));
    EXPECT_TRUE(EventuallyShows(session, HEIGHT_BOX, "13"));
    EXPECT_EQ(session.PixelAt(0, 20), BEVEL_LIGHT) << "nothing echoed onto the bevel";
    session.TypeText("Q");
    EXPECT_EQ(session.WaitForExit(), 0);
}

TEST(Calculator, ClickBesideTheBoxesOnlyRemovesTheFrame) {
    XSession session;
    ASSERT_TRUE(session.Launch());
    session.TypeText("7");
    ASSERT_TRUE(EventuallyShows(session, HEIGHT_BOX, "7"));
    session.Click(40, 200);
    EXPECT_TRUE(WaitFor([&] { return session.PixelAt(FRAME_LEFT, 15) == PANEL_GRAY; }));
    session.TypeText("5");
    EXPECT_TRUE(EventuallyShows(session, HEIGHT_BOX, "75"));
    session.TypeText("q");
    EXPECT_EQ(session.WaitForExit(), 0);
}

// A decimal-comma locale in the environment must not change how 3.5 reads.
TEST(Calculator, DecimalPointWhateverTheLocale) {
    const std::string localeDir = ::testing::TempDir() + "kestrum-locale";
    const std::string command = "localedef -c -i de_DE -f UTF-8 " + localeDir + "/de_DE.UTF-8";
    if (std::system(("mkdir -p " + localeDir + " && " + command + " 2>/dev/null").c_str()) != 0) {
        GTEST_SKIP() << "no de_DE locale source to build from (package locales)";
    }
    XSession session;
    ASSERT_TRUE(session.Launch(KESTRUM_BINARY, {"LOCPATH=" + localeDir, "LC_ALL=de_DE.UTF-8"}));
    session.TypeText("3.5");
    EXPECT_TRUE(EventuallyShows(session, WIDTH_BOX, "3.5"));
    EXPECT_TRUE(EventuallyShows(session, HEIGHT_BOX, "4"));  // 3.5 halves to even; 3 if read as "3"
    session.TypeText("q");
    EXPECT_EQ(session.WaitForExit(), 0);
}

// In the order a user types it, keys alone: the keys that move keep what
// the boxes hold, so the width typed first survives the way to the ratio.
TEST(Calculator, TypicalUseByKeysAlone) {
    XSession session;
    ASSERT_TRUE(session.Launch());
    session.TypeText("1920");
    session.PressKey(XK_Tab);
    session.PressKey(XK_Tab);
    session.TypeText("16");
    session.PressKey(XK_Tab);
    session.TypeText("9");
    EXPECT_TRUE(EventuallyShows(session, RATIO_H_BOX, "9"));
    EXPECT_TRUE(EventuallyShows(session, HEIGHT_BOX, "1080"));
    EXPECT_TRUE(EventuallyShows(session, WIDTH_BOX, "1920"));
    EXPECT_TRUE(EventuallyShows(session, RATIO_W_BOX, "16"));
    EXPECT_EQ(session.PixelAt(FRAME_LEFT, 111), HIGHLIGHT_CYAN);

    session.PressKey(XK_KP_Enter);  // round to Width, which keeps 1920
    EXPECT_TRUE(WaitFor([&] { return session.PixelAt(FRAME_LEFT, 15) == HIGHLIGHT_CYAN; }));
    EXPECT_TRUE(BoxShows(session, WIDTH_BOX, "1920"));
    session.TypeText("1000");
    EXPECT_TRUE(EventuallyShows(session, HEIGHT_BOX, "562"));
    session.TypeText("q");
    EXPECT_EQ(session.WaitForExit(), 0);
}

}  // namespace
