// Typing and clicking in the real window, read back from its pixels.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "x_session.h"

namespace {

constexpr uint32_t BLACK = 0x000000;
constexpr uint32_t WHITE = 0xFFFFFF;
constexpr uint32_t PANEL_GRAY = 0xB4B9A7;
constexpr uint32_t HIGHLIGHT_CYAN = 0x00FFFF;

// Text rows of the four boxes; values start in column 11.
constexpr int WIDTH_ROW = 2;
constexpr int HEIGHT_ROW = 4;

// The middle of each value box.
constexpr int BOX_X = 108;
constexpr int WIDTH_Y = 24;
constexpr int HEIGHT_Y = 56;
constexpr int RATIO_W_Y = 88;
constexpr int RATIO_H_Y = 120;

// The box's seven cells: `text`, then blanks.
bool BoxShows(XSession& session, int row, const std::string& text) {
    return session.CellsMatchText(row, 11, text + std::string(7 - text.size(), ' '), BLACK, WHITE);
}

bool EventuallyShows(XSession& session, int row, const std::string& text) {
    return WaitFor([&] { return BoxShows(session, row, text); });
}

TEST(Calculator, TypedWidthGivesTheHeight) {
    XSession session;
    ASSERT_TRUE(session.Launch());
    EXPECT_TRUE(EventuallyShows(session, HEIGHT_ROW, "1"));
    session.TypeText("1920");
    EXPECT_TRUE(EventuallyShows(session, WIDTH_ROW, "1920"));
    EXPECT_TRUE(EventuallyShows(session, HEIGHT_ROW, "1920"));
    session.TypeText("q");
    EXPECT_EQ(session.WaitForExit(), 0);
}

TEST(Calculator, TypicalUseByClicksAndKeys) {
    XSession session;
    ASSERT_TRUE(session.Launch());
    session.Click(BOX_X, WIDTH_Y);
    session.TypeText("1920");
    ASSERT_TRUE(EventuallyShows(session, HEIGHT_ROW, "1920"));
    session.Click(BOX_X, RATIO_W_Y);
    session.TypeText("16");
    ASSERT_TRUE(EventuallyShows(session, HEIGHT_ROW, "120"));
    session.Click(BOX_X, RATIO_H_Y);
    session.TypeText("9");
    EXPECT_TRUE(EventuallyShows(session, HEIGHT_ROW, "1080"));
    EXPECT_TRUE(EventuallyShows(session, WIDTH_ROW, "1920"));
    EXPECT_EQ(session.PixelAt(79, 111), HIGHLIGHT_CYAN);
    EXPECT_EQ(session.PixelAt(79, 15), PANEL_GRAY);

    session.Click(BOX_X, HEIGHT_Y);
    session.TypeText("1080");
    EXPECT_TRUE(EventuallyShows(session, WIDTH_ROW, "1920"));
    EXPECT_TRUE(BoxShows(session, HEIGHT_ROW, "1080"));

    session.Click(BOX_X, WIDTH_Y);
    session.TypeText("1000");
    EXPECT_TRUE(EventuallyShows(session, HEIGHT_ROW, "562"));  // 562.5, halves to even

    session.TypeText("q");
    EXPECT_EQ(session.WaitForExit(), 0);
}

TEST(Calculator, BackspaceAndIgnoredKeysKeepTheBoxTruthful) {
    XSession session;
    ASSERT_TRUE(session.Launch());
    session.TypeText("12");
    session.PressKey(XK_BackSpace);
    session.PressKey(XK_Up);
    session.PressKey(XK_Return);
    session.PressKey(XK_g, {XK_Control_L});
    session.TypeText("3");
    EXPECT_TRUE(EventuallyShows(session, WIDTH_ROW, "13"));
    EXPECT_TRUE(EventuallyShows(session, HEIGHT_ROW, "13"));
    EXPECT_EQ(session.PixelAt(0, 20), 0xDADDD4u) << "nothing echoed onto the bevel";
    session.TypeText("Q");
    EXPECT_EQ(session.WaitForExit(), 0);
}

TEST(Calculator, ClickBesideTheBoxesOnlyRemovesTheFrame) {
    XSession session;
    ASSERT_TRUE(session.Launch());
    session.TypeText("7");
    ASSERT_TRUE(EventuallyShows(session, HEIGHT_ROW, "7"));
    session.Click(40, 200);
    EXPECT_TRUE(WaitFor([&] { return session.PixelAt(79, 15) == PANEL_GRAY; }));
    session.TypeText("5");
    EXPECT_TRUE(EventuallyShows(session, HEIGHT_ROW, "75"));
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
    EXPECT_TRUE(EventuallyShows(session, WIDTH_ROW, "3.5"));
    EXPECT_TRUE(EventuallyShows(session, HEIGHT_ROW, "4"));  // 3.5 halves to even; 3 if read as "3"
    session.TypeText("q");
    EXPECT_EQ(session.WaitForExit(), 0);
}

}  // namespace
