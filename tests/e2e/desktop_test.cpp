// The window on the desktops people run: under each common window manager
// and with none, and on a server of few colours.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "panel_view.h"
#include "x_session.h"

namespace {

const char* const TITLE = "Oru\xE2\x80\x99s Kestrum";

bool Contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// A move that should never come can only be watched for. A manager, or the
// program correcting it, moves the window well within this; a slow machine
// can make the watch miss a late move but never fail a window that stays.
constexpr std::chrono::milliseconds QUIET_PERIOD{1500};

// The window stays where `allowed` accepts it for the quiet period.
::testing::AssertionResult Stays(XSession& session,
                                 const std::function<bool(const Rectangle&)>& allowed) {
    Rectangle moved;
    if (WaitFor(
            [&] {
                moved = session.ClientGeometry();
                return !allowed(moved);
            },
            QUIET_PERIOD)) {
        return ::testing::AssertionFailure() << "the window moved to " << moved;
    }
    return ::testing::AssertionSuccess();
}

// The program reads which keys are held as the focus comes to it: a key
// pressed before it has handled that focus passes for one held already.
// A key typed after it showing tells that it has.
::testing::AssertionResult FocusHandled(XSession& session) {
    session.TypeText("7");
    if (!EventuallyShows(session, WIDTH_BOX, "7")) {
        return ::testing::AssertionFailure() << "a key typed does not show";
    }
    return ::testing::AssertionSuccess();
}

// In the full screen the program asked for, not the maximised size the
// manager gave the window on its way there (some managers list maximised
// beside full screen all the same).
bool InFullScreen(XSession& session) {
    return session.IsFullScreen() && Contains(session.WindowState(), "_NET_WM_STATE_FULLSCREEN");
}

class DesktopTest : public ::testing::TestWithParam<WindowManager> {
  protected:
    void SetUp() override {
        SessionOptions options;
        options.manager = GetParam();
        ASSERT_TRUE(session.Launch(options));
    }

    XSession session;
};

TEST_P(DesktopTest, TitleReadsTheSameInBothProperties) {
    EXPECT_EQ(session.Title(), TITLE);
    EXPECT_EQ(session.LegacyTitle(), TITLE);
}

TEST_P(DesktopTest, AsksForItsOneSize) {
    const SizeHints hints = session.NormalHints();
    EXPECT_EQ(hints.minWidth, 320);
    EXPECT_EQ(hints.minHeight, 240);
    EXPECT_EQ(hints.maxWidth, 320);
    EXPECT_EQ(hints.maxHeight, 240);
    const Rectangle client = session.ClientGeometry();
    EXPECT_EQ(client.width, 320);
    EXPECT_EQ(client.height, 240);
}

TEST_P(DesktopTest, TypicalUseByClicks) {
    ASSERT_TRUE(TypeInto(session, WIDTH_BOX, "1920"));
    ASSERT_TRUE(TypeInto(session, RATIO_W_BOX, "16"));
    ASSERT_TRUE(TypeInto(session, RATIO_H_BOX, "9"));
    EXPECT_TRUE(EventuallyShows(session, HEIGHT_BOX, "1080"));
}

TEST_P(DesktopTest, FullScreenAndBackKeepsThePlaceAndTheSize) {
    if (GetParam() == WindowManager::METACITY) {
        // About one run in fifteen, metacity leaves the request to leave full
        // screen unanswered until some later input reaches it, however long
        // that takes, though the program sent it at once.
        GTEST_SKIP() << "metacity answers the request to leave full screen only at random";
    }
    const Rectangle before = session.ClientGeometry();
    session.PressKey(XK_Return, {XK_Alt_L});
    EXPECT_TRUE(WaitFor([&] { return session.IsFullScreen(); }))
        << "not full screen: " << session.ClientGeometry();
    session.PressKey(XK_Return, {XK_Alt_L});
    EXPECT_TRUE(WaitFor([&] { return session.ClientGeometry() == before; }))
        << "was " << before << ", is " << session.ClientGeometry();
    EXPECT_TRUE(Stays(session, [&](const Rectangle& now) { return now == before; }))
        << "was " << before;
    // A second round trip starts from where the first one ended.
    session.PressKey(XK_Return, {XK_Alt_L});
    EXPECT_TRUE(WaitFor([&] { return session.IsFullScreen(); }));
    session.PressKey(XK_Return, {XK_Alt_L});
    EXPECT_TRUE(WaitFor([&] { return session.ClientGeometry() == before; }))
        << "was " << before << ", is " << session.ClientGeometry();
    EXPECT_TRUE(Stays(session, [&](const Rectangle& now) { return now == before; }))
        << "was " << before;
}

// Where the manager offers maximise, it means full screen; where it does
// not, a request that comes anyway leaves the window as it was or puts it
// in full screen, never in a size of the manager's choosing.
void ExpectMaximisingGoesFullScreenWhereOffered(XSession& session,
                                                const std::vector<std::string>& offers,
                                                const std::function<void()>& maximise) {
    const Rectangle before = session.ClientGeometry();
    const std::vector<std::string> actions = session.AllowedActions();
    const bool offered = std::any_of(offers.begin(), offers.end(), [&](const std::string& action) {
        return Contains(actions, action);
    });
    ::testing::Test::RecordProperty("maximise_offered", offered ? "yes" : "no");
    maximise();
    // A manager that does not offer it may still stretch the window before
    // the window can answer with full screen.
    const bool fullScreen =
        WaitFor([&] { return session.IsFullScreen(); }, offered ? DEFAULT_TIMEOUT : QUIET_PERIOD);
    if (offered) {
        EXPECT_TRUE(fullScreen && WaitFor([&] { return InFullScreen(session); }))
            << "maximised to " << session.ClientGeometry();
    }
    EXPECT_TRUE(Stays(
        session,
        [&](const Rectangle& now) { return now == before || now == session.ScreenGeometry(); }))
        << "was " << before;
    ::testing::Test::RecordProperty("maximise_gave",
                                    session.IsFullScreen() ? "full screen" : "nothing");
    if (session.IsFullScreen()) {
        // Out of full screen for good, at the one size. A manager that keeps
        // the window maximised throughout keeps it at its maximised place.
        const auto windowed = [&](const Rectangle& now) {
            return now.width == before.width && now.height == before.height;
        };
        session.PressKey(XK_Return, {XK_Alt_L});
        EXPECT_TRUE(WaitFor([&] { return windowed(session.ClientGeometry()); }))
            << "was " << before << ", is " << session.ClientGeometry() << ", states "
            << ::testing::PrintToString(session.WindowState());
        EXPECT_TRUE(Stays(session, windowed)) << "was " << before;
    }
}

TEST_P(DesktopTest, MaximisingGoesFullScreenWhereOffered) {
    ExpectMaximisingGoesFullScreenWhereOffered(
        session, {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT"},
        [&] { session.RequestMaximise(); });
}

// A manager that maximises the height alone sets one state of the two.
TEST_P(DesktopTest, MaximisingTheHeightAloneGoesFullScreenWhereOffered) {
    ExpectMaximisingGoesFullScreenWhereOffered(session, {"_NET_WM_ACTION_MAXIMIZE_VERT"},
                                               [&] { session.RequestMaximiseVertically(); });
}

// The size is lifted for full screen; afterwards it is the one size again,
// whether the manager answered the request to leave or the program gave up
// waiting for it.
TEST_P(DesktopTest, AsksForItsOneSizeAgainAfterFullScreen) {
    if (GetParam() == WindowManager::METACITY) {
        // Just after full screen metacity moves the focus away and back, and
        // about one key in three pressed meanwhile reaches no window at all.
        GTEST_SKIP() << "metacity loses keys pressed just after full screen";
    }
    for (int trip = 1; trip <= 2; ++trip) {
        session.PressKey(XK_Return, {XK_Alt_L});
        EXPECT_TRUE(WaitFor([&] { return session.IsFullScreen(); }))
            << "trip " << trip << ": not full screen: " << session.ClientGeometry();
        session.PressKey(XK_Return, {XK_Alt_L});
        SizeHints hints;
        EXPECT_TRUE(WaitFor([&] {
            hints = session.NormalHints();
            return hints.minWidth == 320 && hints.minHeight == 240 && hints.maxWidth == 320 &&
                   hints.maxHeight == 240;
        })) << "trip "
            << trip << ": min " << hints.minWidth << "x" << hints.minHeight << ", max "
            << hints.maxWidth << "x" << hints.maxHeight;
    }
}

// Held, Alt+Enter repeats as any key does: the repeats are no new presses.
// Let go, the next press is a new one.
TEST_P(DesktopTest, HeldAltEnterSwitchesOnce) {
    const Rectangle before = session.ClientGeometry();
    ASSERT_TRUE(FocusHandled(session));
    session.KeyDown(XK_Alt_L);
    session.KeyDown(XK_Return);
    const bool entered = WaitFor([&] { return session.IsFullScreen(); });
    const ::testing::AssertionResult stayed =
        Stays(session, [&](const Rectangle& now) { return now == session.ScreenGeometry(); });
    session.KeyUp(XK_Return);
    session.KeyUp(XK_Alt_L);
    ASSERT_TRUE(entered) << session.ClientGeometry();
    EXPECT_TRUE(stayed);
    if (GetParam() == WindowManager::METACITY) {
        return;  // it answers the request to leave only at random
    }
    session.PressKey(XK_Return, {XK_Alt_L});
    EXPECT_TRUE(WaitFor([&] { return session.ClientGeometry() == before; }))
        << "was " << before << ", is " << session.ClientGeometry();
}

TEST_P(DesktopTest, CloseRequestEndsWithStatusZero) {
    session.RequestClose();
    EXPECT_EQ(session.WaitForExit(), 0) << session.ProgramOutput();
}

INSTANTIATE_TEST_SUITE_P(Managers, DesktopTest,
                         ::testing::Values(WindowManager::NONE, WindowManager::OPENBOX,
                                           WindowManager::XFWM4, WindowManager::METACITY,
                                           WindowManager::AWESOME, WindowManager::FLUXBOX,
                                           WindowManager::STAND_IN),
                         [](const ::testing::TestParamInfo<WindowManager>& info) {
                             return NameOf(info.param);
                         });

// The colour among `palette` nearest to `colour`.
uint32_t Nearest(uint32_t colour, const std::set<uint32_t>& palette) {
    const auto distance = [colour](uint32_t other) {
        int sum = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
            const int difference = static_cast<int>((colour >> shift) & 0xFF) -
                                   static_cast<int>((other >> shift) & 0xFF);
            sum += difference * difference;
        }
        return sum;
    };
    return *std::min_element(palette.begin(), palette.end(),
                             [&](uint32_t a, uint32_t b) { return distance(a) < distance(b); });
}

// With 256 colours or fewer the panel's colours may come out only near
// their true values, but each pixel must be nearer to its own than to any
// other of the panel's; a program that cannot show them says so and ends.
TEST(FewColours, ShowsThePanelsColoursOrEndsWithOneLine) {
    XSession reference;
    ASSERT_TRUE(reference.Launch());
    ASSERT_TRUE(EventuallyShows(reference, HEIGHT_BOX, "1"));
    const Picture expected = reference.Capture();
    const std::set<uint32_t> palette(expected.pixels.begin(), expected.pixels.end());

    XSession session;
    SessionOptions options;
    options.screen = "1024x768x8";
    const ::testing::AssertionResult launched = session.Launch(options);
    if (!launched) {
        EXPECT_EQ(session.WaitForExit(), 1) << launched.message();
        const std::string output = session.ProgramOutput();
        EXPECT_EQ(output.rfind("kestrum: ", 0), 0u) << output;
        EXPECT_EQ(output.find('\n'), output.size() - 1) << output;
        return;
    }
    Picture shown;
    const bool right = WaitFor([&] {
        shown = session.Capture();
        for (uint32_t& pixel : shown.pixels) {
            pixel = Nearest(pixel, palette);
        }
        return shown == expected;
    });
    if (!right && shown.width == expected.width && shown.height == expected.height) {
        const auto wrong =
            std::mismatch(shown.pixels.begin(), shown.pixels.end(), expected.pixels.begin());
        const auto at = static_cast<int>(wrong.first - shown.pixels.begin());
        ADD_FAILURE() << "pixel (" << at % shown.width << ", " << at / shown.width << ") shows "
                      << std::hex << std::showbase
                      << session.PixelAt(at % shown.width, at / shown.width) << ", nearest to "
                      << *wrong.first << " rather than " << *wrong.second;
    } else {
        EXPECT_TRUE(right) << "the window is " << shown.width << "x" << shown.height;
    }
}

}  // namespace
