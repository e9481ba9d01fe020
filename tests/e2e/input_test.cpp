// Keys and the mouse as a program polls them, from real X input: a stand-in
// on the same runtime echoes every key string and mouse report it polls.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "compose_cases.h"
#include "x_session.h"

namespace {

class InputTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(session.Launch(INPUT_ECHO_BINARY, Environment())); }
    // Changes to the stand-in's environment, as XSession takes them.
    virtual std::vector<std::string> Environment() const { return {}; }

    // The echoed lines of one kind ("key" or "mouse"), without the kind.
    std::vector<std::string> Lines(const std::string& kind) {
        return EchoedLines(session.ProgramOutput(), kind);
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

    // The next key strings polled are `expected`, and then `marker`'s: once
    // the marker comes, a key that queued nothing has had its time.
    void ExpectKeysThenMarker(const std::vector<std::string>& expected, unsigned markerKeycode,
                              const std::string& marker, const std::string& name) {
        session.PressKeycode(markerKeycode);
        for (const std::string& key : expected) {
            EXPECT_EQ(NextKey(), key) << name;
        }
        EXPECT_EQ(NextKey(), marker) << name << ": more keys than expected";
    }

    XSession session;
    size_t keysSeen = 0;
};

// The stand-in in the environment a case's `environment` sets; the case's
// `name` names the test.
template <typename Case>
class InputInEnvironmentTest : public InputTest, public ::testing::WithParamInterface<Case> {
  protected:
    std::vector<std::string> Environment() const override { return this->GetParam().environment; }
};

template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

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
    {"Ctrl+1", XK_1, {XK_Control_L}, ""},
    {"Ctrl+minus", XK_minus, {XK_Control_L}, ""},
    {"Ctrl+bracket, the Escape of terminals", XK_bracketleft, {XK_Control_L}, ""},
    {"Ctrl+#, whose low bits are Ctrl+C's", XK_3, {XK_Control_L, XK_Shift_L}, ""},
    {"Ctrl+space", XK_space, {XK_Control_L}, ""},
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

struct KeyboardCase {
    const char* name;
    std::vector<std::string> environment;
};

// Where Xlib goes without XKB, the keys are read from the core keyboard
// mapping.
using KeyStringTest = InputInEnvironmentTest<KeyboardCase>;

TEST_P(KeyStringTest, EachKeyPressGivesExactlyOneKeyString) {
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

INSTANTIATE_TEST_SUITE_P(Keyboards, KeyStringTest,
                         ::testing::Values(KeyboardCase{"Xkb", {}},
                                           KeyboardCase{"CoreMapping", {"XKB_DISABLE=1"}}),
                         CaseName<KeyboardCase>);

struct KeypadCase {
    const char* name;
    unsigned long keysym;  // without Num Lock
    const char* withoutNumLock;
    const char* withNumLock;
};

const KeypadCase KEYPAD_CASES[] = {
    {"keypad 0", XK_KP_Insert, "255 82", "48"},     {"keypad 1", XK_KP_End, "255 79", "49"},
    {"keypad 2", XK_KP_Down, "255 80", "50"},       {"keypad 3", XK_KP_Next, "255 81", "51"},
    {"keypad 4", XK_KP_Left, "255 75", "52"},       {"keypad 5", XK_KP_Begin, "", "53"},
    {"keypad 6", XK_KP_Right, "255 77", "54"},      {"keypad 7", XK_KP_Home, "255 71", "55"},
    {"keypad 8", XK_KP_Up, "255 72", "56"},         {"keypad 9", XK_KP_Prior, "255 73", "57"},
    {"keypad point", XK_KP_Delete, "255 83", "46"},
};

// With Num Lock the keypad types its digits, and Shift gives back the keys
// that move; without, it moves.
TEST_F(InputTest, KeypadFollowsNumLock) {
    const auto expectKey = [&](const KeypadCase& key, const std::vector<unsigned long>& modifiers,
                               const char* expected, const std::string& name) {
        session.PressKey(key.keysym, modifiers);
        if (*expected == '\0') {
            session.TypeText("z");
            EXPECT_EQ(NextKey(), "122") << name << " queued a key";
        } else {
            EXPECT_EQ(NextKey(), expected) << name;
        }
    };
    for (const KeypadCase& key : KEYPAD_CASES) {
        expectKey(key, {}, key.withoutNumLock, std::string(key.name) + " without Num Lock");
    }
    session.PressKey(XK_Num_Lock);
    for (const KeypadCase& key : KEYPAD_CASES) {
        expectKey(key, {}, key.withNumLock, std::string(key.name) + " with Num Lock");
        expectKey(key, {XK_Shift_L}, key.withoutNumLock,
                  std::string(key.name) + " with Num Lock and Shift");
    }
}

// Either Enter with either Alt; the picture, grey to its edge, is framed in
// black in full screen.
TEST_F(InputTest, AltWithEitherEnterSwitchesFullScreen) {
    const KeyCase switches[] = {
        {"Alt+Enter", XK_Return, {XK_Alt_L}, ""},
        {"Alt+keypad Enter", XK_KP_Enter, {XK_Alt_L}, ""},
        {"right Alt+keypad Enter", XK_KP_Enter, {XK_Alt_R}, ""},
    };
    const uint32_t grey = session.PixelAt(0, 0);
    for (const KeyCase& key : switches) {
        session.PressKey(key.keysym, key.modifiers);
        EXPECT_TRUE(WaitFor([&] { return session.PixelAt(0, 0) == 0x000000; }))
            << key.name << ": no full screen";
        session.PressKey(key.keysym, key.modifiers);
        EXPECT_TRUE(WaitFor([&] { return session.PixelAt(0, 0) == grey; }))
            << key.name << ": no way back";
    }
    session.TypeText("z");
    EXPECT_EQ(NextKey(), "122") << "a switch queued a key";
}

// Keys that exist in the first layout only still serve in the second.
TEST_F(InputTest, KeysWithoutCharactersServeInEveryLayout) {
    ASSERT_TRUE(session.SetKeyboard({"-layout", "us,ru"}));
    session.LockKeyboardGroup(1);
    const KeyCase keys[] = {
        {"Enter", XK_Return, {}, "13"},       {"Backspace", XK_BackSpace, {}, "8"},
        {"Up", XK_Up, {}, "255 72"},          {"F1", XK_F1, {}, "255 59"},
        {"keypad 8", XK_KP_Up, {}, "255 72"}, {"Alt+F4", XK_F4, {XK_Alt_L}, "255 107"},
    };
    for (const KeyCase& key : keys) {
        session.PressKey(key.keysym, key.modifiers);
        EXPECT_EQ(NextKey(), key.keyString) << key.name;
    }
}

std::vector<std::string> SetxkbmapArguments(const KeyboardLayout& keyboard) {
    std::vector<std::string> arguments = {"-layout", keyboard.layout};
    if (*keyboard.options != '\0') {
        arguments.insert(arguments.end(), {"-option", keyboard.options});
    }
    return arguments;
}

class ComposeTest : public InputTest {
  protected:
    std::vector<std::string> Environment() const override { return {"LC_ALL=en_US.UTF-8"}; }
};

TEST_F(ComposeTest, DeadKeysAndComposeTypeTheirCharacter) {
    for (const ComposeCase& sequence : COMPOSE_CASES) {
        ASSERT_TRUE(session.SetKeyboard(SetxkbmapArguments(sequence.keyboard))) << sequence.name;
        for (const KeyPress& press : sequence.presses) {
            std::vector<unsigned long> modifiers;
            if (press.shift) {
                modifiers.push_back(XK_Shift_L);
            }
            if (press.control) {
                modifiers.push_back(XK_Control_L);
            }
            session.PressKeycode(press.keycode, modifiers);
        }
        ExpectKeysThenMarker(sequence.keyStrings, KEY_1, "49", sequence.name);
    }
}

// A sequence begun before the focus went is over when it comes back: the
// key pressed then types itself.
TEST_F(ComposeTest, LosingTheFocusEndsADeadKeysSequence) {
    ASSERT_TRUE(session.SetKeyboard(SetxkbmapArguments(GERMAN)));
    session.PressKeycode(KEY_GRAVE);
    session.Unfocus();
    session.Focus();
    session.PressKeycode(KEY_2);
    ExpectKeysThenMarker({"50"}, KEY_1, "49", "dead circumflex, focus out and in, 2");
}

// Dead acute and c type c acute, which code page 437 lacks, by most
// locales' sequences, and c cedilla by Brazilian Portuguese ones.
struct LocaleCase {
    const char* name;
    std::vector<std::string> environment;
    std::vector<std::string> acuteC;
};

using ComposeLocaleTest = InputInEnvironmentTest<LocaleCase>;

TEST_P(ComposeLocaleTest, SequencesAreTheLocales) {
    ASSERT_TRUE(session.SetKeyboard(SetxkbmapArguments(GERMAN)));
    session.PressKeycode(KEY_EQUAL);
    session.PressKeycode(KEY_E);
    ExpectKeysThenMarker({"130"}, KEY_1, "49", "dead acute, e");
    session.PressKeycode(KEY_EQUAL);
    session.PressKeycode(KEY_C);
    ExpectKeysThenMarker(GetParam().acuteC, KEY_1, "49", "dead acute, c");
    EXPECT_EQ(session.ProgramOutput().find("xkbcommon"), std::string::npos)
        << session.ProgramOutput();
}

// A locale whose sequences cannot be read, or that has none, takes the C
// locale's, and says nothing of it.
INSTANTIATE_TEST_SUITE_P(
    Locales, ComposeLocaleTest,
    ::testing::Values(
        LocaleCase{"LcAll", {"LC_ALL=pt_BR.UTF-8", "LANG=en_US.UTF-8"}, {"135"}},
        LocaleCase{"LcAllBeforeLang", {"LC_ALL=en_US.UTF-8", "LANG=pt_BR.UTF-8"}, {}},
        LocaleCase{"LcCtype", {"LC_ALL", "LC_CTYPE=pt_BR.UTF-8", "LANG=en_US.UTF-8"}, {"135"}},
        LocaleCase{"Lang", {"LC_ALL", "LC_CTYPE", "LANG=pt_BR.UTF-8"}, {"135"}},
        LocaleCase{"UnknownLocale", {"LC_ALL=xx_YY.UTF-8"}, {}},
        LocaleCase{"LatinOne", {"LC_ALL=pt_BR.ISO8859-1"}, {}}),
    CaseName<LocaleCase>);

// A key pressed as the focus comes to the window is a new press, not one held
// from before. The program is stopped for the while, as a loaded machine
// delays it, so that the press is still to be read when the focus is.
TEST(FocusAndKeys, AKeyPressedAsTheFocusComesIsANewPress) {
    XSession session;
    ASSERT_TRUE(session.Launch());
    session.Unfocus();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    session.SignalProgram(SIGSTOP);
    session.Focus();
    session.KeyDown(XK_Alt_L);
    session.KeyDown(XK_Return);
    session.SignalProgram(SIGCONT);
    const bool entered = WaitFor([&] { return session.IsFullScreen(); });
    session.KeyUp(XK_Return);
    session.KeyUp(XK_Alt_L);
    EXPECT_TRUE(entered) << session.ClientGeometry();
    session.TypeText("q");
    EXPECT_EQ(session.WaitForExit(), 0) << session.ProgramOutput();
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

// A button let go while the window was away (on another desktop) reaches
// some other window: the focus left with the window, and so did the button.
TEST_F(InputTest, AButtonLetGoWhileTheWindowWasAwayIsNotHeld) {
    session.MovePointer(100, 50);
    session.PressButton(1);
    ASSERT_TRUE(MouseReads("100 50 0 1"));
    session.UnmapWindow();
    session.ReleaseButton(1);
    ASSERT_TRUE(session.MapWindow());
    session.Focus();
    session.MovePointer(110, 60);
    EXPECT_TRUE(MouseReads("110 60 0 0"));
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
