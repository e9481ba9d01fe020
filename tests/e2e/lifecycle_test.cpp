// How the program starts and ends: the desktop entry that starts it, a start
// with standard streams closed, every way out with the status and the words
// the manual page gives it, and an end that never waits on a stopped server.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <thread>

#include "panel_view.h"
#include "x_session.h"

namespace {

constexpr char LOST_DISPLAY[] = "kestrum: lost the connection to the X display\n";

struct WayOut {
    const char* name;
    std::function<void(XSession&)> take;
    int status;
    const char* said;  // everything on standard output and standard error
};

void PrintTo(const WayOut& way, std::ostream* out) {
    *out << way.name;
}

class WayOutTest : public ::testing::TestWithParam<WayOut> {};

// A refused connection, the other way to status 1, is LostDisplay's.
TEST_P(WayOutTest, EndsWithTheStatusTheManualGives) {
    XSession session;
    ASSERT_TRUE(session.Launch());
    GetParam().take(session);
    EXPECT_EQ(session.WaitForExit(), GetParam().status);
    EXPECT_EQ(session.ProgramOutput(), GetParam().said);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, WayOutTest,
    ::testing::Values(
        WayOut{"Q", [](XSession& s) { s.TypeText("Q"); }, 0, ""},
        WayOut{"CloseButton", [](XSession& s) { s.SendCloseRequest(); }, 0, ""},
        WayOut{"Sigterm", [](XSession& s) { s.SignalProgram(SIGTERM); }, 0, ""},
        WayOut{"Sigint", [](XSession& s) { s.SignalProgram(SIGINT); }, 0, ""},
        WayOut{"WindowDestroyed", [](XSession& s) { s.DestroyProgramWindow(); }, 1,
               "kestrum: the window was destroyed by another X client\n"},
        WayOut{"ClientKilled", [](XSession& s) { s.KillProgramClient(); }, 1, LOST_DISPLAY},
        WayOut{"ServerKilled", [](XSession& s) { s.KillServer(SIGKILL); }, 1, LOST_DISPLAY}),
    [](const ::testing::TestParamInfo<WayOut>& info) { return info.param.name; });

struct StoppedServerCase {
    const char* name;
    int signal;
    bool drawing;  // the program is showing typed keys when the server stops
};

void PrintTo(const StoppedServerCase& c, std::ostream* out) {
    *out << c.name;
}

class StoppedServerTest : public ::testing::TestWithParam<StoppedServerCase> {};

// Idle, the program would wait on the server only on its way out. Drawing,
// it is stuck in a write before the signal comes: without shared memory and
// at eight times the size, every change it shows is more than the
// connection holds.
TEST_P(StoppedServerTest, ASignalEndsTheProgramAtOnce) {
    constexpr std::chrono::seconds GENEROUS{3};
    SessionOptions options;
    if (GetParam().drawing) {
        options.screen = "2600x2000x24";
        options.serverArguments = {"-extension", "MIT-SHM"};
        options.arguments = {"--scale", "8"};
    }
    XSession session;
    ASSERT_TRUE(session.Launch(options));
    constexpr std::chrono::milliseconds SETTLED{300};
    if (GetParam().drawing) {
        session.TypeText(std::string(40, '7'));
    } else {
        std::this_thread::sleep_for(SETTLED);  // past its answers to the focus
    }
    session.StopServer();
    std::this_thread::sleep_for(SETTLED);
    session.SignalProgram(GetParam().signal);
    EXPECT_EQ(session.WaitForExit(GENEROUS), 0) << session.ProgramOutput();
}

INSTANTIATE_TEST_SUITE_P(Ways, StoppedServerTest,
                         ::testing::Values(StoppedServerCase{"IdleSigterm", SIGTERM, false},
                                           StoppedServerCase{"IdleSigint", SIGINT, false},
                                           StoppedServerCase{"DrawingSigterm", SIGTERM, true}),
                         [](const ::testing::TestParamInfo<StoppedServerCase>& info) {
                             return info.param.name;
                         });

struct ClosedStreams {
    const char* name;
    const char* redirection;  // the shell's, before it runs the program
};

void PrintTo(const ClosedStreams& c, std::ostream* out) {
    *out << c.name;
}

class ClosedStreamsTest : public ::testing::TestWithParam<ClosedStreams> {};

TEST_P(ClosedStreamsTest, TheWindowShowsAndTakesKeys) {
    SessionOptions options;
    options.program = "/bin/sh";
    options.arguments = {"-c", std::string("exec \"$0\" ") + GetParam().redirection,
                         KESTRUM_BINARY};
    XSession session;
    ASSERT_TRUE(session.Launch(options));
    EXPECT_TRUE(TypeInto(session, WIDTH_BOX, "16"));
    session.TypeText("q");
    EXPECT_EQ(session.WaitForExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Fds, ClosedStreamsTest,
    ::testing::Values(ClosedStreams{"In", "<&-"}, ClosedStreams{"Out", ">&-"},
                      ClosedStreams{"Err", "2>&-"}, ClosedStreams{"InAndErr", "<&- 2>&-"},
                      ClosedStreams{"OutAndErr", ">&- 2>&-"}, ClosedStreams{"All", "<&- >&- 2>&-"}),
    [](const ::testing::TestParamInfo<ClosedStreams>& info) { return info.param.name; });

// The keys of the desktop entry's main group, the first in the file.
std::map<std::string, std::string> DesktopEntryKeys() {
    std::ifstream file(DESKTOP_ENTRY);
    std::map<std::string, std::string> keys;
    int groups = 0;
    for (std::string line; std::getline(file, line);) {
        if (!line.empty() && line[0] == '[' && ++groups > 1) {
            break;
        }
        const size_t equals = line.find('=');
        if (equals != std::string::npos && line[0] != '#') {
            keys[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    return keys;
}

// What a launcher and a dock read from the entry, against the program it
// starts: a window of its own, run with no argument, matched to the entry
// by its class, shown in menus.
TEST(DesktopEntry, DescribesTheProgramItStarts) {
    std::map<std::string, std::string> keys = DesktopEntryKeys();
    XSession session;
    ASSERT_TRUE(session.Launch());
    const std::string binary = KESTRUM_BINARY;
    EXPECT_EQ(keys["Type"], "Application");
    EXPECT_EQ(keys["Exec"], binary.substr(binary.rfind('/') + 1));
    EXPECT_EQ(keys["Terminal"], "false");
    EXPECT_EQ(keys["StartupWMClass"], session.WindowClass());
    const std::string title = session.Title();
    EXPECT_NE(keys["Name"], "");
    EXPECT_EQ(title.rfind(keys["Name"]), title.size() - keys["Name"].size()) << title;
    EXPECT_EQ(keys.count("NoDisplay") + keys.count("Hidden") + keys.count("OnlyShowIn"), 0u);
    session.TypeText("q");
    EXPECT_EQ(session.WaitForExit(), 0);
}

}  // namespace
