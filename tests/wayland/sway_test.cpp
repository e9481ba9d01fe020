// What only sway lets a test do here: give its keyboard a keymap of the
// test's choosing, and take the clipboard with an owner of the test's own
// through the data-control protocol, which needs no window.
#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon.h>

#include <fstream>
#include <string>
#include <thread>

#include "compose_cases.h"
#include "panel_view.h"
#include "sway_session.h"

namespace {

// Dead keys and Compose on keymaps the virtual keyboard hands over, read
// back from a stand-in that echoes each key string it polls. Each case ends
// with a 1: once it comes, a key that queued nothing has had its time.
TEST(SwayKeymaps, DeadKeysAndComposeTypeTheirCharacter) {
    SwaySession session;
    session.UseProgram(INPUT_ECHO_BINARY);
    ASSERT_TRUE(session.StartProgram({"LC_ALL=en_US.UTF-8"}));
    View view;
    ASSERT_TRUE(WaitFor([&] { return session.FindView(view); })) << session.ProgramOutput();
    size_t seen = 0;
    const auto nextKey = [&] {
        std::vector<std::string> keys;
        WaitFor([&] {
            keys = EchoedLines(session.ProgramOutput(), "key");
            return keys.size() > seen;
        });
        return keys.size() > seen ? keys[seen++] : std::string("(none)");
    };
    for (const ComposeCase& sequence : COMPOSE_CASES) {
        std::string error;
        ASSERT_TRUE(session.SetKeyboard(sequence.keyboard.layout, sequence.keyboard.options, error))
            << sequence.name << ": " << error;
        for (const KeyPress& press : sequence.presses) {
            std::vector<std::string> modifiers;
            if (press.shift) {
                modifiers.push_back(XKB_MOD_NAME_SHIFT);
            }
            if (press.control) {
                modifiers.push_back(XKB_MOD_NAME_CTRL);
            }
            session.PressKeycode(press.keycode, modifiers);
        }
        session.PressKeycode(KEY_1);
        for (const std::string& key : sequence.keyStrings) {
            EXPECT_EQ(nextKey(), key) << sequence.name;
        }
        EXPECT_EQ(nextKey(), "49") << sequence.name << ": more keys than expected";
    }
}

// A dead key pressed before the keyboard focus goes starts nothing the
// next key ends once it is back: the 2 types itself, not a superscript.
TEST(SwayKeymaps, FocusLeavingEndsADeadKeySequence) {
    SwaySession session;
    session.UseProgram(INPUT_ECHO_BINARY);
    ASSERT_TRUE(session.StartProgram({"LC_ALL=en_US.UTF-8"}));
    View view;
    ASSERT_TRUE(WaitFor([&] { return session.FindView(view); })) << session.ProgramOutput();
    std::string error;
    ASSERT_TRUE(session.SetKeyboard(GERMAN.layout, GERMAN.options, error)) << error;
    session.PressKeycode(KEY_GRAVE);
    // An empty workspace takes the focus, and the window's own gives it back.
    ASSERT_TRUE(session.Command("workspace 2"));
    ASSERT_TRUE(session.Command("workspace 1"));
    session.PressKeycode(KEY_2);
    session.PressKeycode(KEY_1);
    std::vector<std::string> keys;
    EXPECT_TRUE(WaitFor([&] {
        keys = EchoedLines(session.ProgramOutput(), "key");
        return keys.size() >= 2;
    }));
    EXPECT_EQ(keys, (std::vector<std::string>{"50", "49"})) << session.ProgramOutput();
}

// The most memory the program ever held, in kB.
long PeakMemory(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

// Past the two seconds the program gives a whole paste.
constexpr std::chrono::milliseconds PAST_PATIENCE{2500};
// Far above what the program holds with a paste at its length limit.
constexpr long MEMORY_BOUND_KB = 32 * 1024;

// A clipboard owner that never finishes, writing nothing, a part, without
// end, or a digit at a time: while the program waits for it keys are
// answered, it gives up without pasting or growing, and the next owner's
// text is pasted.
class SwayStuckPaste : public ::testing::TestWithParam<const char*> {
  protected:
    SwaySession session;
};

TEST_P(SwayStuckPaste, GivesUpAndTakesTheNextPaste) {
    ASSERT_TRUE(session.Launch());
    ChildProcess owner;
    std::string error;
    ASSERT_TRUE(owner.Start({PASTE_OWNER_BINARY, GetParam()}, session.ClientEnvironment(), error))
        << error;
    ASSERT_TRUE(WaitFor([&] { return owner.Output().find("offered") != std::string::npos; }))
        << owner.Output();
    session.PressKey(XKB_KEY_v, {XKB_MOD_NAME_CTRL});
    ASSERT_TRUE(WaitFor([&] { return owner.Output().find("asked") != std::string::npos; }))
        << "the program never asked";
    session.TypeText("7");
    EXPECT_TRUE(EventuallyShows(session, WIDTH_BOX, "7")) << "keys wait for the paste";
    std::this_thread::sleep_for(PAST_PATIENCE);
    session.TypeText("5");
    EXPECT_TRUE(EventuallyShows(session, WIDTH_BOX, "75")) << "nothing pasted, keys answered";
    EXPECT_LT(PeakMemory(session.ProgramPid()), MEMORY_BOUND_KB);

    // wl-copy takes the selection; the stuck owner keeps its pipes open.
    ChildProcess copy;
    ASSERT_TRUE(copy.Start({"wl-copy", "--foreground", "1280"}, session.ClientEnvironment(), error))
        << error;
    ASSERT_TRUE(WaitFor([&] {
        return RunTool({"wl-paste", "--list-types"}, session.ClientEnvironment())
                   .find("UTF8_STRING") != std::string::npos;
    })) << "wl-copy never took the selection";
    session.PressKey(XKB_KEY_v, {XKB_MOD_NAME_CTRL});
    EXPECT_TRUE(EventuallyShows(session, WIDTH_BOX, "1280")) << "the next paste was not taken";
    EXPECT_TRUE(owner.Running());
    session.TypeText("q");
    EXPECT_EQ(session.WaitForExit(), 0) << session.ProgramOutput();
}

// An owner whose one text type is spelled otherwise, or named as X11 names
// it, is pasted from; text with no charset named is UTF-8 where it is valid
// UTF-8, else Latin-1. Each text has a multiplication sign, which a wrong
// reading turns into a paste refused.
struct OfferedText {
    const char* name;
    const char* type;
    const char* bytes;
};

class SwayPasteTypes : public ::testing::TestWithParam<OfferedText> {
  protected:
    SwaySession session;
};

TEST_P(SwayPasteTypes, ThePasteIsReadInItsEncoding) {
    ASSERT_TRUE(session.Launch());
    ChildProcess owner;
    std::string error;
    ASSERT_TRUE(owner.Start({PASTE_OWNER_BINARY, "complete", GetParam().type, GetParam().bytes},
                            session.ClientEnvironment(), error))
        << error;
    ASSERT_TRUE(WaitFor([&] { return owner.Output().find("offered") != std::string::npos; }))
        << owner.Output();
    session.PressKey(XKB_KEY_v, {XKB_MOD_NAME_CTRL});
    EXPECT_TRUE(EventuallyShows(session, WIDTH_BOX, "1366")) << owner.Output();
    EXPECT_TRUE(EventuallyShows(session, HEIGHT_BOX, "768"));
    session.TypeText("q");
    EXPECT_EQ(session.WaitForExit(), 0) << session.ProgramOutput();
}

INSTANTIATE_TEST_SUITE_P(
    Owners, SwayPasteTypes,
    ::testing::Values(OfferedText{"CharsetInCapitals", "text/plain;charset=UTF-8", "1366\u00d7768"},
                      OfferedText{"SpacedAndQuoted", "Text/Plain; charset=\"utf-8\"",
                                  "1366\u00d7768"},
                      OfferedText{"X11Text", "TEXT", "1366\u00d7768"},
                      OfferedText{"PlainHoldingUtf8", "text/plain", "1366\u00d7768"},
                      OfferedText{"PlainHoldingLatin1", "text/plain",
                                  "1366\xd7"
                                  "768"}),
    [](const auto& info) { return std::string(info.param.name); });

// The paste crosses from the backend's module, with a C++ library of its
// own, into the program, and the copy the other way: under memcheck a
// session with a paste of a few hundred bytes makes no error.
TEST(SwayUnderValgrind, APasteAndACopyMakeNoMemoryError) {
    SwaySession session;
    session.RunUnder({"valgrind", "--quiet", "--error-exitcode=99", "--leak-check=full",
                      "--errors-for-leak-kinds=definite"});
    ASSERT_TRUE(session.Launch());
    ChildProcess copy;
    std::string error;
    ASSERT_TRUE(copy.Start({"wl-copy", "--foreground", std::string(300, ' ') + "1280x720"},
                           session.ClientEnvironment(), error))
        << error;
    ASSERT_TRUE(WaitFor([&] {
        return RunTool({"wl-paste", "--list-types"}, session.ClientEnvironment())
                   .find("UTF8_STRING") != std::string::npos;
    })) << "wl-copy never took the selection";
    session.PressKey(XKB_KEY_v, {XKB_MOD_NAME_CTRL});
    EXPECT_TRUE(EventuallyShows(session, HEIGHT_BOX, "720"));
    session.PressKey(XKB_KEY_c, {XKB_MOD_NAME_CTRL});
    EXPECT_EQ(copy.WaitForExit(DEFAULT_TIMEOUT), 0) << "the copy never took the selection";
    session.PressKey(XKB_KEY_v, {XKB_MOD_NAME_CTRL});
    session.TypeText("q");
    EXPECT_EQ(session.WaitForExit(), 0) << session.ProgramOutput();
}

INSTANTIATE_TEST_SUITE_P(Owners, SwayStuckPaste,
                         ::testing::Values("silent", "partial", "endless", "trickle"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
