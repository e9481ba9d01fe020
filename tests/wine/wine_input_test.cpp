// Keys and the mouse as the runtime polls them under Wine, from real X
// input: the stand-in built for Windows echoes every key string and mouse
// report.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compose_cases.h"
#include "wine_session.h"
#include "x_session.h"

namespace {

class WineInput : public ::testing::Test {
  protected:
    void SetUp() override {
        SessionOptions options = UnderWine();
        options.arguments = {WINDOWS_INPUT_ECHO};
        ASSERT_TRUE(session.Launch(options));
    }

    bool LastMouseReads(const std::string& expected) {
        return WaitFor([&] {
            const std::vector<std::string> reports = EchoedLines(session.ProgramOutput(), "mouse");
            return !reports.empty() && reports.back() == expected;
        });
    }

    bool MouseRead(const std::string& expected) {
        return WaitFor([&] {
            for (const std::string& report : EchoedLines(session.ProgramOutput(), "mouse")) {
                if (report == expected) {
                    return true;
                }
            }
            return false;
        });
    }

    XSession session;
};

// Openbox gives the focus back to the window as soon as it is taken away,
// so only the pointer's leaving is seen here.
TEST_F(WineInput, ThePointerReadsAsOutsideBesideTheWindow) {
    session.MovePointer(100, 50);
    EXPECT_TRUE(LastMouseReads("100 50 0 0"));
    session.MovePointerOnScreen(1000, 700);
    EXPECT_TRUE(LastMouseReads("-1 -1 -1 0"));
    session.MovePointer(319, 239);
    EXPECT_TRUE(LastMouseReads("319 239 0 0"));
}

TEST_F(WineInput, AClickWithinOnePassIsReportedOnce) {
    session.ClickHeld(30, 40, std::chrono::milliseconds(0));
    EXPECT_TRUE(MouseRead("30 40 0 1"));
    EXPECT_TRUE(LastMouseReads("30 40 0 0"));
}

TEST_F(WineInput, KeysWithoutTextAndTheKeypad) {
    session.PressKey(XK_Up);
    session.PressKey(XK_F1);
    session.PressKey(XK_Tab, {XK_Shift_L});
    session.PressKey(XK_KP_Up);  // Num Lock is off
    session.PressKey(XK_c, {XK_Control_L});
    session.TypeText("7");
    const std::vector<std::string> expected = {"255 72", "255 59", "255 15", "255 72", "3", "55"};
    EXPECT_TRUE(WaitFor([&] { return EchoedLines(session.ProgramOutput(), "key") == expected; }))
        << session.ProgramOutput();
}

}  // namespace
