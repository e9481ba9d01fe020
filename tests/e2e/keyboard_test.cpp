// The whole tool from the keyboard alone: not one click, not even to focus.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "panel_view.h"
#include "x_session.h"

namespace {

constexpr int WIDTH_FRAME_TOP = 15;
constexpr int HEIGHT_FRAME_TOP = 47;
constexpr int RATIO_W_FRAME_TOP = 79;
constexpr int RATIO_H_FRAME_TOP = 111;

bool OnlyFramed(XSession& session, int frameTop) {
    for (const int top :
         {WIDTH_FRAME_TOP, HEIGHT_FRAME_TOP, RATIO_W_FRAME_TOP, RATIO_H_FRAME_TOP}) {
        const uint32_t expected = top == frameTop ? HIGHLIGHT_CYAN : PANEL_GRAY;
        if (session.PixelAt(FRAME_LEFT, top) != expected) {
            return false;
        }
    }
    return true;
}

bool EventuallyOnlyFramed(XSession& session, int frameTop) {
    return WaitFor([&] { return OnlyFramed(session, frameTop); });
}

// Each key the selection follows, as the keyboard sends it: Shift+Tab, Up,
// the keypad's Enter, Tab, Down, Return and Escape.
TEST(Keyboard, SixteenByNineWithoutTheMouse) {
    XSession session;
    ASSERT_TRUE(session.Launch());
    session.PressKey(XK_Tab, {XK_Shift_L});
    EXPECT_TRUE(EventuallyOnlyFramed(session, RATIO_H_FRAME_TOP));
    session.PressKey(XK_Up);
    session.TypeText("16");
    ASSERT_TRUE(EventuallyShows(session, RATIO_W_BOX, "16"));
    EXPECT_TRUE(OnlyFramed(session, RATIO_W_FRAME_TOP));
    session.PressKey(XK_KP_Enter);
    session.TypeText("9");
    ASSERT_TRUE(EventuallyShows(session, RATIO_H_BOX, "9"));
    session.PressKey(XK_Tab);
    session.TypeText("1920");
    ASSERT_TRUE(EventuallyShows(session, WIDTH_BOX, "1920"));
    EXPECT_TRUE(EventuallyShows(session, HEIGHT_BOX, "1080"));
    EXPECT_TRUE(OnlyFramed(session, WIDTH_FRAME_TOP));

    // The height shows 1080 already: the frame tells when Down was taken.
    session.PressKey(XK_Down);
    ASSERT_TRUE(EventuallyOnlyFramed(session, HEIGHT_FRAME_TOP));
    session.TypeText("1080");
    ASSERT_TRUE(EventuallyShows(session, HEIGHT_BOX, "1080"));
    EXPECT_TRUE(EventuallyShows(session, WIDTH_BOX, "1920"));
    session.PressKey(XK_Escape);
    EXPECT_TRUE(EventuallyShows(session, HEIGHT_BOX, ""));
    EXPECT_TRUE(EventuallyShows(session, WIDTH_BOX, "2"));  // 16/9 of an empty entry's 1
    // Return moves on and keeps the ratio; the first digit typed replaces it.
    session.PressKey(XK_Return);
    EXPECT_TRUE(EventuallyOnlyFramed(session, RATIO_W_FRAME_TOP));
    EXPECT_TRUE(BoxShows(session, RATIO_W_BOX, "16"));
    EXPECT_TRUE(BoxShows(session, WIDTH_BOX, "2"));
    session.TypeText("4");
    EXPECT_TRUE(EventuallyShows(session, RATIO_W_BOX, "4"));
    EXPECT_TRUE(EventuallyShows(session, HEIGHT_BOX, "4"));  // 9/4 of 2 is 4.5, halves to even

    session.TypeText("q");
    EXPECT_EQ(session.WaitForExit(), 0);
}

}  // namespace
