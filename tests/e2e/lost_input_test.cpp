// Input the program must never lose or misread: clicks shorter than a pass,
// a quit amid a flood of keys, a pointer flood across the window's edge;
// and its end when the display goes away under it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <ostream>
#include <random>
#include <string>

#include "panel_view.h"
#include "x_session.h"

namespace {

// The program takes one key a pass, 15 at most waiting: this many at once
// overflow its queue many times over.
constexpr int FLOOD_KEYS = 200;
constexpr int CLICKS_PER_HOLD = 10;

// Which of two boxes a click selected, read from where the digit typed
// after it shows. The two ratio boxes show only their own entries.
class ClickCounter {
  public:
    explicit ClickCounter(XSession& session) : session_(session) {}

    // Selects the first box with an ordinary click, so that both boxes'
    // entries are known; neither reads as a digit typed later, which would
    // make a click look handled before it was.
    ::testing::AssertionResult Start() {
        texts_[0] = "77";
        texts_[1] = "";
        selected_ = 0;
        return TypeInto(session_, RATIO_W_BOX, texts_[0]);
    }

    // Clicks the other box, held for `hold`, and types a digit: true if the
    // digit went into that box.
    ::testing::AssertionResult ClickOther(std::chrono::milliseconds hold, char digit) {
        const int target = 1 - selected_;
        session_.ClickHeld(BOX_X, BOXES[target].y, hold);
        session_.TypeText(std::string(1, digit));
        std::string missed = texts_[selected_] + digit;
        if (missed.size() > 5) {
            missed.clear();  // a sixth byte empties the entry
        }
        bool selected = false;
        const bool handled = WaitFor([&] {
            selected = BoxShows(session_, BOXES[target], std::string(1, digit));
            return selected || BoxShows(session_, BOXES[selected_], missed);
        });
        if (!handled) {
            return ::testing::AssertionFailure() << "the digit showed in neither box";
        }
        if (!selected) {
            texts_[selected_] = missed;
            return ::testing::AssertionFailure() << "the click was lost";
        }
        texts_[target] = std::string(1, digit);
        selected_ = target;
        return ::testing::AssertionSuccess();
    }

  private:
    static constexpr Box BOXES[2] = {RATIO_W_BOX, RATIO_H_BOX};
    XSession& session_;
    std::string texts_[2];
    int selected_ = 0;
};

// A tap, a dwell click of an accessibility tool or a script lets go within
// one pass: the press is seen all the same.
TEST(LostInput, ClicksHeldForAnyTimeEachSelectABox) {
    XSession session;
    ASSERT_TRUE(session.Launch());
    ClickCounter counter(session);
    ASSERT_TRUE(counter.Start());
    for (const int hold : {0, 5, 40}) {
        int selected = 0;
        for (int i = 0; i < CLICKS_PER_HOLD; ++i) {
            selected += counter.ClickOther(std::chrono::milliseconds(hold), '0' + i) ? 1 : 0;
        }
        std::printf("held %d ms: %d of %d clicks selected\n", hold, selected, CLICKS_PER_HOLD);
        EXPECT_EQ(selected, CLICKS_PER_HOLD) << "held " << hold << " ms";
    }
    session.TypeText("q");
    EXPECT_EQ(session.WaitForExit(), 0) << session.ProgramOutput();
}

struct FloodQuit {
    const char* name;
    std::function<void(XSession&)> quit;
};

void PrintTo(const FloodQuit& quit, std::ostream* out) {
    *out << quit.name;
}

class QuitUnderFloodTest : public ::testing::TestWithParam<FloodQuit> {};

// However late the program notices the quit, far more than a queue's worth
// of keys still follow it.
TEST_P(QuitUnderFloodTest, EndsTheProgramWithStatusZero) {
    XSession session;
    ASSERT_TRUE(session.Launch());
    session.TypeText(std::string(FLOOD_KEYS, '7'));
    GetParam().quit(session);
    session.TypeText(std::string(5 * FLOOD_KEYS, '7'));
    EXPECT_EQ(session.WaitForExit(), 0) << session.ProgramOutput();
}

INSTANTIATE_TEST_SUITE_P(
    Ways, QuitUnderFloodTest,
    ::testing::Values(FloodQuit{"CloseRequest", [](XSession& s) { s.SendCloseRequest(); }},
                      FloodQuit{"Sigterm", [](XSession& s) { s.SignalProgram(SIGTERM); }},
                      FloodQuit{"Sigint", [](XSession& s) { s.SignalProgram(SIGINT); }}),
    [](const ::testing::TestParamInfo<FloodQuit>& info) { return info.param.name; });

// Kibibytes of a field of /proc/PID/status ("VmRSS", "VmHWM").
long StatusKibibytes(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field + ":", 0) == 0) {
            return std::stol(line.substr(field.size() + 1));
        }
    }
    return -1;
}

// A pointer sweeping over the window's edge 50,000 times, as a shaking hand
// or a remote desktop does, may cost neither the window's answers nor
// memory that stays taken.
TEST(LostInput, APointerFloodAcrossTheEdgeLeavesTheWindowAnswering) {
    constexpr int CROSSINGS = 50000;
    constexpr long MEMORY_SLACK_KIB = 16 * 1024;
    XSession session;
    ASSERT_TRUE(session.Launch());
    ASSERT_TRUE(TypeInto(session, WIDTH_BOX, "1"));
    const pid_t pid = session.ProgramPid();
    const long residentBefore = StatusKibibytes(pid, "VmRSS");

    // Two pixels inside the left edge, then two outside it.
    session.SweepPointer(2, 100, -2, 100, CROSSINGS);
    session.MovePointer(100, 200);

    const auto flooded = std::chrono::steady_clock::now();
    session.TypeText("2");
    EXPECT_TRUE(EventuallyShows(session, WIDTH_BOX, "12"));
    const auto answerMilliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - flooded)
                                        .count();
    const long residentAfter = StatusKibibytes(pid, "VmRSS");
    const long residentPeak = StatusKibibytes(pid, "VmHWM");
    std::printf(
        "after %d crossings: a key showed in %lld ms; VmRSS %ld KiB before, %ld KiB after, "
        "VmHWM %ld KiB\n",
        CROSSINGS, static_cast<long long>(answerMilliseconds), residentBefore, residentAfter,
        residentPeak);
    ::testing::Test::RecordProperty("key_after_flood_ms", static_cast<int>(answerMilliseconds));
    EXPECT_LE(residentAfter, residentBefore + MEMORY_SLACK_KIB);
    session.TypeText("q");
    EXPECT_EQ(session.WaitForExit(), 0) << session.ProgramOutput();
}

// Whether the server ends in good order or is killed, the program says so
// on one line of its own and ends with status 1, never through SIGPIPE.
class LostDisplayTest : public ::testing::TestWithParam<int> {};

TEST_P(LostDisplayTest, OneLineAndStatusOneWhileTyping) {
    constexpr int RUNS = 3;
    for (int run = 0; run < RUNS; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        XSession session;
        ASSERT_TRUE(session.Launch());
        // The program is still echoing these, drawing as it goes, when the
        // server goes.
        session.TypeText(std::string(FLOOD_KEYS, '7'));
        session.KillServer(GetParam());
        EXPECT_EQ(session.WaitForExit(), 1);
        const std::string output = session.ProgramOutput();
        EXPECT_EQ(output.rfind("kestrum: ", 0), 0u) << output;
        EXPECT_EQ(output.find('\n'), output.size() - 1) << output;
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, LostDisplayTest, ::testing::Values(SIGTERM, SIGKILL),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == SIGTERM ? "ServerTerminated" : "ServerKilled";
                         });

// An authority file holding one random cookie, valid for any display: a
// server started with it refuses every client without that cookie.
std::string WriteAuthority() {
    const std::string path = ::testing::TempDir() + "kestrum_authority_" + std::to_string(getpid());
    std::string cookie;
    std::random_device random;
    for (int i = 0; i < 16; ++i) {
        cookie += static_cast<char>(random());
    }
    // Family "any", empty address and display number, the protocol, the cookie.
    auto counted = [](const std::string& field) {
        return std::string(1, static_cast<char>(field.size() >> 8)) +
               static_cast<char>(field.size() & 0xFF) + field;
    };
    std::ofstream(path, std::ios::binary) << "\xFF\xFF" << counted("") << counted("")
                                          << counted("MIT-MAGIC-COOKIE-1") << counted(cookie);
    return path;
}

// The display name Xvfb writes on `fd` once it takes clients, or "".
std::string ReadDisplayName(int fd) {
    std::string number;
    pollfd ready = {fd, POLLIN, 0};
    char c = 0;
    while (poll(&ready, 1, static_cast<int>(DEFAULT_TIMEOUT.count())) == 1 &&
           read(fd, &c, 1) == 1) {
        if (c == '\n') {
            return ":" + number;
        }
        number += c;
    }
    return "";
}

// A server that refuses the connection (the user's XAUTHORITY lacks its
// cookie): the X library's complaint becomes part of the program's one line.
TEST(LostDisplay, ARefusedConnectionEndsWithOneLineAndStatusOne) {
    const std::string authority = WriteAuthority();
    int pipeFds[2];
    ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
    ChildProcess server;
    std::string error;
    const bool started = server.Start({"Xvfb", "-displayfd", "3", "-auth", authority, "-screen",
                                       "0", "640x480x24", "-nolisten", "tcp"},
                                      {}, error, pipeFds[1]);
    close(pipeFds[1]);
    const std::string display = started ? ReadDisplayName(pipeFds[0]) : "";
    close(pipeFds[0]);
    ASSERT_NE(display, "") << "Xvfb did not start: " << error << server.Output();

    ChildProcess program;
    ASSERT_TRUE(program.Start(
        {KESTRUM_BINARY},
        {"DISPLAY=" + display, "XAUTHORITY=/nonexistent", "WAYLAND_DISPLAY", "KESTRUM_BACKEND"},
        error))
        << error;
    EXPECT_EQ(program.WaitForExit(DEFAULT_TIMEOUT), 1);
    const std::string output = program.Output();
    EXPECT_EQ(output.rfind("kestrum: ", 0), 0u) << output;
    EXPECT_EQ(output.find('\n'), output.size() - 1) << output;
    std::remove(authority.c_str());
}

}  // namespace
