// Window managers that come, go or misbehave while the program runs.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <string>
#include <vector>

#include "x_session.h"

namespace {

bool HasFullScreenState(XSession& session) {
    const std::vector<std::string> states = session.WindowState();
    return std::find(states.begin(), states.end(), "_NET_WM_STATE_FULLSCREEN") != states.end();
}

class ManagerStartedLaterTest : public ::testing::TestWithParam<WindowManager> {};

// Full screen is the manager's own, not the window moved to a corner with
// the fixed size the manager keeps it to.
TEST_P(ManagerStartedLaterTest, GivesTheManagersFullScreen) {
    XSession session;
    ASSERT_TRUE(session.Launch());
    const Rectangle before = session.ClientGeometry();
    ASSERT_TRUE(session.StartWindowManager(GetParam()));
    session.Focus();
    session.PressKey(XK_Return, {XK_Alt_L});
    EXPECT_TRUE(WaitFor([&] { return HasFullScreenState(session) && session.IsFullScreen(); }))
        << "is " << session.ClientGeometry();
    session.PressKey(XK_Return, {XK_Alt_L});
    EXPECT_TRUE(WaitFor([&] { return session.ClientGeometry() == before; }))
        << "was " << before << ", is " << session.ClientGeometry();
}

INSTANTIATE_TEST_SUITE_P(Managers, ManagerStartedLaterTest,
                         ::testing::Values(WindowManager::OPENBOX, WindowManager::STAND_IN),
                         [](const ::testing::TestParamInfo<WindowManager>& info) {
                             return NameOf(info.param);
                         });

class ManagerKilledTest : public ::testing::TestWithParam<WindowManager> {};

// A killed manager leaves its check on the root, naming a window that is
// gone; nobody is left to answer a request for full screen.
TEST_P(ManagerKilledTest, LeavesFullScreenToTheProgram) {
    XSession session;
    SessionOptions options;
    options.manager = GetParam();
    ASSERT_TRUE(session.Launch(options));
    const Rectangle before = session.ClientGeometry();
    ASSERT_TRUE(session.KillManager(SIGKILL));
    session.Focus();
    session.PressKey(XK_Return, {XK_Alt_L});
    EXPECT_TRUE(WaitFor([&] { return session.IsFullScreen(); }))
        << "is " << session.ClientGeometry();
    session.PressKey(XK_Return, {XK_Alt_L});
    EXPECT_TRUE(WaitFor([&] { return session.ClientGeometry() == before; }))
        << "was " << before << ", is " << session.ClientGeometry();
}

// Killed in full screen, the manager leaves the window to find its own way
// back.
TEST_P(ManagerKilledTest, InFullScreenTheProgramComesBackByItself) {
    XSession session;
    SessionOptions options;
    options.manager = GetParam();
    ASSERT_TRUE(session.Launch(options));
    const Rectangle before = session.ClientGeometry();
    session.PressKey(XK_Return, {XK_Alt_L});
    ASSERT_TRUE(WaitFor([&] { return session.IsFullScreen(); }))
        << "is " << session.ClientGeometry();
    ASSERT_TRUE(session.KillManager(SIGKILL));
    session.Focus();
    session.PressKey(XK_Return, {XK_Alt_L});
    EXPECT_TRUE(WaitFor([&] { return session.ClientGeometry() == before; }))
        << "was " << before << ", is " << session.ClientGeometry();
    const SizeHints hints = session.NormalHints();
    EXPECT_EQ(hints.minWidth, 320);
    EXPECT_EQ(hints.maxHeight, 240);
}

INSTANTIATE_TEST_SUITE_P(Managers, ManagerKilledTest,
                         ::testing::Values(WindowManager::OPENBOX, WindowManager::STAND_IN),
                         [](const ::testing::TestParamInfo<WindowManager>& info) {
                             return NameOf(info.param);
                         });

// A manager that exits in its own time gives the window back at its size:
// full screen went with it, and the next switch enters it again.
TEST(ManagerExited, InFullScreenTheNextSwitchGoesFullScreenAgain) {
    XSession session;
    SessionOptions options;
    options.manager = WindowManager::OPENBOX;
    ASSERT_TRUE(session.Launch(options));
    const Rectangle before = session.ClientGeometry();
    session.PressKey(XK_Return, {XK_Alt_L});
    ASSERT_TRUE(WaitFor([&] { return session.IsFullScreen(); }))
        << "is " << session.ClientGeometry();
    session.KillManager(SIGTERM);
    ASSERT_TRUE(WaitFor([&] {
        const Rectangle now = session.ClientGeometry();
        return now.width == before.width && now.height == before.height;
    })) << "the manager kept the window at "
        << session.ClientGeometry();
    session.Focus();
    session.PressKey(XK_Return, {XK_Alt_L});
    EXPECT_TRUE(WaitFor([&] { return session.IsFullScreen(); }))
        << "is " << session.ClientGeometry();
    session.PressKey(XK_Return, {XK_Alt_L});
    EXPECT_TRUE(WaitFor([&] {
        const Rectangle now = session.ClientGeometry();
        return now.width == before.width && now.height == before.height;
    })) << "is "
        << session.ClientGeometry();
}

// A manager busy with the window may let a request to leave full screen
// pass: asked again, it gives the window back.
TEST(DeafManager, TheWindowComesBackToItsPlaceAndSize) {
    XSession session;
    SessionOptions options;
    options.manager = WindowManager::STAND_IN;
    options.managerArguments = {"--ignore-first-leave"};
    ASSERT_TRUE(session.Launch(options));
    const Rectangle before = session.ClientGeometry();
    session.PressKey(XK_Return, {XK_Alt_L});
    ASSERT_TRUE(WaitFor([&] { return session.IsFullScreen(); }))
        << "is " << session.ClientGeometry();
    session.PressKey(XK_Return, {XK_Alt_L});
    EXPECT_TRUE(WaitFor([&] { return session.ClientGeometry() == before; }))
        << "was " << before << ", is " << session.ClientGeometry();
    EXPECT_FALSE(HasFullScreenState(session));
    SizeHints hints;
    EXPECT_TRUE(WaitFor([&] {
        hints = session.NormalHints();
        return hints.minWidth == 320 && hints.minHeight == 240 && hints.maxWidth == 320 &&
               hints.maxHeight == 240;
    })) << "min "
        << hints.minWidth << "x" << hints.minHeight << ", max " << hints.maxWidth << "x"
        << hints.maxHeight;
}

// A manager pings the window to tell whether its program still answers;
// the answer goes back to the root, naming the window.
TEST(PingingManager, HearsTheProgramAnswer) {
    XSession session;
    SessionOptions options;
    options.manager = WindowManager::STAND_IN;
    options.managerArguments = {"--ping"};
    ASSERT_TRUE(session.Launch(options));
    EXPECT_TRUE(WaitFor([&] { return session.ManagerOutput().find("pong\n") == 0; }))
        << session.ManagerOutput();
}

}  // namespace
