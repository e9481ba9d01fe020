// Abuse of the real window: a storm of random keys, clicks and drags, and a
// flood of keys far beyond what one pass takes. None of it may end the
// program, break the panel or stop it answering.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "panel_view.h"
#include "x_session.h"

namespace {

constexpr int STORM_ACTIONS = 400;

// Keys without a character, and none that quits: Alt is never held, since
// Alt+F4 is the close request and Alt+Enter switches to full screen.
const unsigned long SPECIAL_KEYS[] = {
    XK_BackSpace, XK_Tab,  XK_Return, XK_Escape, XK_Home,   XK_End,      XK_Left,      XK_Right,
    XK_Up,        XK_Down, XK_Prior,  XK_Next,   XK_Insert, XK_Delete,   XK_F1,        XK_F4,
    XK_F10,       XK_F12,  XK_KP_0,   XK_KP_5,   XK_KP_9,   XK_KP_Enter, XK_KP_Decimal};
const std::vector<unsigned long> SAFE_MODIFIERS[] = {{}, {XK_Shift_L}, {XK_Control_L}};

// A capture of the whole window; an empty one once the window has gone.
::testing::AssertionResult HasTheWindowsSize(const Picture& picture) {
    if (picture.width != 320 || picture.height != 240) {
        return ::testing::AssertionFailure()
               << "a capture of " << picture.width << " by " << picture.height;
    }
    return ::testing::AssertionSuccess();
}

// Left of the boxes, above them and below them: bevels, labels, credit and
// help lines, which nothing typed or clicked may touch.
::testing::AssertionResult FixedPartsMatch(const Picture& before, const Picture& after) {
    for (int y = 0; y < before.height; ++y) {
        for (int x = 0; x < before.width; ++x) {
            const bool fixed = x < 79 || y < 15 || y > 129;
            if (fixed && before.At(x, y) != after.At(x, y)) {
                return ::testing::AssertionFailure() << "changed at (" << x << ", " << y << ")";
            }
        }
    }
    return ::testing::AssertionSuccess();
}

class Storm {
  public:
    explicit Storm(XSession& session) : session_(session) {}

    // Stops early should the program die.
    void Run(int actions) {
        for (int i = 0; i < actions && session_.ProgramRunning(); ++i) {
            Act();
            std::this_thread::sleep_for(std::chrono::milliseconds(Below(15)));
        }
    }

  private:
    int Below(int limit) { return std::uniform_int_distribution<int>(0, limit - 1)(random_); }
    int X() { return Below(320); }
    int Y() { return Below(240); }

    void Act() {
        const int roll = Below(100);
        if (roll < 35) {
            // Any printable character but the quit keys.
            char c = static_cast<char>(' ' + Below(95));
            if (c == 'q' || c == 'Q') {
                c = '7';
            }
            session_.TypeText(std::string(1, c));
        } else if (roll < 50) {
            session_.PressKey(SPECIAL_KEYS[Below(std::size(SPECIAL_KEYS))],
                              SAFE_MODIFIERS[Below(std::size(SAFE_MODIFIERS))]);
        } else if (roll < 57) {
            // Control letters, Ctrl+C and Ctrl+V among them.
            session_.PressKey(XK_a + Below(26), {XK_Control_L});
        } else if (roll < 77) {
            session_.Click(X(), Y(), 1 + Below(5));
        } else if (roll < 87) {
            session_.MovePointer(X(), Y());
            session_.PressButton(1);
            for (int step = Below(6); step >= 0; --step) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5 + Below(20)));
                session_.MovePointer(X(), Y());
            }
            session_.ReleaseButton(1);
        } else if (roll < 95) {
            session_.MovePointer(X(), Y());
        } else {
            // Held long enough to repeat.
            const unsigned long digit = XK_0 + Below(10);
            session_.KeyDown(digit);
            std::this_thread::sleep_for(std::chrono::milliseconds(100 + Below(500)));
            session_.KeyUp(digit);
        }
    }

    XSession& session_;
    std::mt19937 random_{6};
};

TEST(Storm, RandomKeysClicksAndDragsLeaveAWorkingCalculator) {
    XSession session;
    ASSERT_TRUE(session.Launch());
    const Picture start = session.Capture();
    ASSERT_TRUE(HasTheWindowsSize(start));

    Storm(session).Run(STORM_ACTIONS);
    ASSERT_TRUE(session.ProgramRunning()) << session.ProgramOutput();
    // Once the typed numbers show, every key of the storm has been taken.
    ASSERT_TRUE(TypeInto(session, RATIO_W_BOX, "16"));
    ASSERT_TRUE(TypeInto(session, RATIO_H_BOX, "9"));
    ASSERT_TRUE(TypeInto(session, WIDTH_BOX, "1920"));
    EXPECT_TRUE(EventuallyShows(session, HEIGHT_BOX, "1080"));
    const Picture end = session.Capture();
    ASSERT_TRUE(HasTheWindowsSize(end));
    EXPECT_TRUE(FixedPartsMatch(start, end));
    session.TypeText("q");
    EXPECT_EQ(session.WaitForExit(), 0);
}

// 200 keys at once. Whichever of them the queue keeps, the last 15 sent are
// among them: eleven Backspaces empty whatever came before, and 1920 is what
// the Width box ends with. (Which keys the queue drops is the key queue's
// own unit test; here the tool must come through the flood still answering.)
TEST(Storm, AFloodOfKeysLeavesTheToolAnswering) {
    XSession session;
    ASSERT_TRUE(session.Launch());
    session.TypeText(std::string(185, '7'));
    for (int i = 0; i < 11; ++i) {
        session.PressKey(XK_BackSpace);
    }
    session.TypeText("1920");
    EXPECT_TRUE(WaitFor([&] {
        return BoxShows(session, WIDTH_BOX, "1920") && BoxShows(session, HEIGHT_BOX, "1920");
    }));
    session.TypeText("q");
    EXPECT_EQ(session.WaitForExit(), 0);
}

}  // namespace
