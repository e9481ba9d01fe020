// Keys and the mouse as a program polls them, from real X input: a stand-in
// on the same runtime echoes every key string and mouse report it polls.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "x_session.h"

namespace {

class InputTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(session.Launch(INPUT_ECHO_BINARY)); }

    // The echoed lines of one kind ("key" or "mouse"), without the kind.
    std::vector<std::string> Lines(const std::string& kind) {
        std::istringstream output(session.ProgramOutput());
        std::vector<std::string> lines;
        for (std::string line; std::getline(output, line);) {
            if (line.rfind(kind + " ", 0) == 0) {
                lines.push_back(line.substr(kind.size() + 1));
            }
        }
        return lines;
    }

    // The next key string polled, as decimal bytes.
    std::string NextKey() {
        WaitFor([&] { return Lines("key").size() > keysSeen; });
        const std::vector<std::string> keys = Lines("key");
        return keys.size() > keysSeen ? keys[keysSeen++] : "(none)";
    }

    bool MouseReads(const std::string& expected) {
        return WaitFor([&] {
            const std::vector<std::string> reports = Lines("mouse");
            return !reports.empty() && reports.back() == expected;
        });
    }

    XSession session;
    size_t keysSeen = 0;
};

struct KeyCase {
    const char* name;
    unsigned long keysym;
    std::vector<unsigned long> modifiers;
    const char* keyString;  // empty: the press queues nothing
};

const KeyCase KEY_CASES[] = {
    {"a", XK_a, {}, "97"},
    {"Shift+a", XK_a, {XK_Shift_L}, "65"},
    {"Shift+1", XK_1, {XK_Shift_L}, "33"},
    {"Enter", XK_Return, {}, "13"},
    {"keypad Enter", XK_KP_Enter, {}, "13"},
    {"Backspace", XK_BackSpace, {}, "8"},
    {"Tab", XK_Tab, {}, "9"},
    {"Escape", XK_Escape, {}, "27"},
    {"Ctrl+A", XK_a, {XK_Control_L}, "1"},
    {"Ctrl+Z", XK_z, {XK_Control_L}, "26"},
    {"Up", XK_Up, {}, "255 72"},
    {"Down", XK_Down, {}, "255 80"},
    {"Left", XK_Left, {}, "255 75"},
    {"Right", XK_Right, {}, "255 77"},
    {"Home", XK_Home, {}, "255 71"},
    {"End", XK_End, {}, "255 79"},
    {"Page Up", XK_Prior, {}, "255 73"},
    {"Page Down", XK_Next, {}, "255 81"},
    {"Insert", XK_Insert, {}, "255 82"},
    {"Delete", XK_Delete, {}, "255 83"},
    {"keypad 8 without Num Lock", XK_KP_8, {}, "255 72"},
    {"F1", XK_F1, {}, "255 59"},
    {"F10", XK_F10, {}, "255 68"},
    {"F11", XK_F11, {}, "255 133"},
    {"F12", XK_F12, {}, "255 134"},
    {"Alt+F4", XK_F4, {XK_Alt_L}, "255 107"},
    {"Alt+Enter", XK_Return, {XK_Alt_L}, ""},
    {"Alt+keypad Enter", XK_KP_Enter, {XK_Alt_L}, ""},
    {"e acute", XK_eacute, {}, "130"},
    {"one half", XK_onehalf, {}, "171"},
    {"euro sign, missing from code page 437", XK_EuroSign, {}, ""},
};

TEST_F(InputTest, EachKeyPressGivesExactlyOneKeyString) {
    for (const KeyCase& key : KEY_CASES) {
        session.PressKey(key.keysym, key.modifiers);
        if (*key.keyString == '\0') {
            session.TypeText("z");
            EXPECT_EQ(NextKey(), "122") << key.name << " queued a key";
        } else {
            EXPECT_EQ(NextKey(), key.keyString) << key.name;
        }
    }
    session.SendCloseRequest();
    EXPECT_EQ(NextKey(), "255 107") << "the close request";
    session.TypeText("z");
    EXPECT_EQ(NextKey(), "122") << "the close request queued more";
}

// The key is held until it has repeated, which the server starts after 660 ms.
TEST_F(InputTest, AHeldKeyRepeatsOneKeyStringAtATime) {
    session.KeyDown(XK_7);
    const bool repeated = WaitFor([&] { return Lines("key").size() >= 2; });
    session.KeyUp(XK_7);
    ASSERT_TRUE(repeated) << "no repeat";
    session.TypeText("z");
    ASSERT_TRUE(WaitFor([&] {
        const std::vector<std::string> keys = Lines("key");
        return !keys.empty() && keys.back() == "122";
    }));
    std::vector<std::string> keys = Lines("key");
    keys.pop_back();
    for (const std::string& key : keys) {
        EXPECT_EQ(key, "55");
    }
}

TEST_F(InputTest, MouseReportsOnlyInsideTheActiveWindow) {
    session.MovePointer(100, 50);
    EXPECT_TRUE(MouseReads("100 50 0 0"));
    session.PressButton(1);
    EXPECT_TRUE(MouseReads("100 50 0 1")) << "left";
    session.PressButton(3);
    EXPECT_TRUE(MouseReads("100 50 0 3")) << "and right";
    session.PressButton(2);
    EXPECT_TRUE(MouseReads("100 50 0 7")) << "and middle";
    for (const unsigned button : {1u, 2u, 3u}) {
        session.ReleaseButton(button);
    }
    EXPECT_TRUE(MouseReads("100 50 0 0"));
    session.Click(100, 50, 4);
    EXPECT_TRUE(MouseReads("100 50 1 0")) << "wheel turned up";
    session.MovePointer(319, 239);
    EXPECT_TRUE(MouseReads("319 239 1 0"));
    session.MovePointer(320, 100);
    EXPECT_TRUE(MouseReads("-1 -1 -1 0")) << "outside";
    session.MovePointer(10, 20);
    EXPECT_TRUE(MouseReads("10 20 1 0"));
    session.Unfocus();
    EXPECT_TRUE(MouseReads("-1 -1 -1 0")) << "window inactive";
    session.Focus();
    EXPECT_TRUE(MouseReads("10 20 1 0"));
}

// A press makes an inactive window the active one at once, before any focus
// arrives (on the test server, without a window manager, none ever does).
TEST_F(InputTest, APressActivatesTheWindow) {
    session.MovePointer(100, 50);
    session.Unfocus();
    ASSERT_TRUE(MouseReads("-1 -1 -1 0")) << "still active";
    session.PressButton(1);
    EXPECT_TRUE(MouseReads("100 50 0 1"));
    session.ReleaseButton(1);
    EXPECT_TRUE(MouseReads("100 50 0 0"));
}

// The screen, 1024 by 768, holds the picture three times over, from (32, 24).
// The test server has no window manager to enlarge the window, but the
// picture is laid out for the whole screen all the same.
TEST_F(InputTest, InFullScreenTheMouseReadsInPictureCoordinates) {
    session.PressKey(XK_Return, {XK_Alt_L});
    ASSERT_TRUE(WaitFor([&] { return session.PixelAt(0, 0) == 0x000000; })) << "no full screen";
    session.MovePointer(32 + 3 * 10 + 2, 24 + 3 * 20 + 1);
    EXPECT_TRUE(MouseReads("10 20 0 0"));
    session.MovePointer(31, 100);
    EXPECT_TRUE(MouseReads("-1 -1 -1 0")) << "left of the picture";
    session.MovePointer(32, 100);
    EXPECT_TRUE(MouseReads("0 25 0 0"));
}

}  // namespace
