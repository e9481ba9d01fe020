// The command line of the real executable, run with no display at all: an
// argument that let the program go on would end in "cannot open the window"
// and status 1 instead of the answer expected.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "child_process.h"

namespace {

// Runs the built program through the shell with one of its two output streams discarded, then
// compares the exit status and the remaining text with what each case expects. RunKestrum does
// every run and removes the display variables unless the caller sets its own. One run keeps a
// single stream, so the tests run the program again to check the other. The expected status is 0
// for an answer, 1 where writing or opening the window fails, and 2 for a mistake in the
// arguments. An entry here without '=' unsets that variable.
const std::vector<std::string> NO_DISPLAY = {"DISPLAY", "WAYLAND_DISPLAY", "KESTRUM_BACKEND",
                                             "KESTRUM_SCALE"};
// The reason follows this prefix, so a test either matches the start of the output or appends the
// exact reason.
constexpr char CANNOT_OPEN[] = "kestrum: cannot open the window: ";
// Bounds one run of the program, not a whole test, which makes several.
constexpr std::chrono::seconds TIME_LIMIT{10};
// Ends the messages about unknown options and unexpected arguments; those about a bad or missing
// scale value state the allowed range instead.
constexpr char HINT[] = "Try 'kestrum --help'.\n";

// The status is ChildProcess::TIMED_OUT also where the program could not be started.
struct Finished {
    int status;
    std::string output;  // standard output or standard error, as asked
};

// The shell's redirections that keep one of the program's two streams.
constexpr char STDOUT[] = "2>/dev/null";
constexpr char STDERR[] = ">/dev/null";

// Runs the program through the shell with `redirection` applied to it.
Finished RunKestrum(const std::vector<std::string>& arguments, const std::string& redirection,
                    const std::vector<std::string>& environment = {}) {
    // With sh -c, the word after the script becomes $0 and the rest "$@", so the arguments reach
    // the program unchanged, even empty ones or ones with spaces. Only the redirection is read as
    // shell syntax. Through exec the program replaces the shell, and the status waited for is its
    // own.
    std::vector<std::string> command = {"/bin/sh", "-c", "exec \"$0\" \"$@\" " + redirection,
                                        KESTRUM_BINARY};
    command.insert(command.end(), arguments.begin(), arguments.end());
    // A change of the caller's replaces the one of the same name here.
    auto nameOf = [](const std::string& change) { return change.substr(0, change.find('=')); };
    // With "DISPLAY=:59999" from the caller, the bare "DISPLAY" is left out and the other defaults
    // stay. A change without '=' is its own name, because substr then takes the whole string.
    std::vector<std::string> changes;
    for (const std::string& change : NO_DISPLAY) {
        if (std::none_of(environment.begin(), environment.end(),
                         [&](const std::string& own) { return nameOf(own) == nameOf(change); })) {
            changes.push_back(change);
        }
    }
    changes.insert(changes.end(), environment.begin(), environment.end());
    ChildProcess program;
    std::string error;
    // ASSERT macros need a function returning void, so the failure is recorded here and a status
    // no case expects is returned.
    if (!program.Start(command, changes, error)) {
        ADD_FAILURE() << error;
        return {ChildProcess::TIMED_OUT, ""};
    }
    // The wait comes first, since output read earlier could lack text the program had yet to
    // write.
    const int status = program.WaitForExit(TIME_LIMIT);
    return {status, program.Output()};
}

// Quotes each argument for failure messages, so that an empty one stays visible: {"--scale", ""}
// gives " '--scale' ''".
std::string Shown(const std::vector<std::string>& arguments) {
    std::string shown;
    for (const std::string& argument : arguments) {
        shown += " '" + argument + "'";
    }
    return shown;
}

TEST(CommandLine, HelpAndVersionAnswerOnStandardOutput) {
    struct Case {
        std::vector<std::string> arguments;
        const char* startsWith;
    };
    // Must outlive the table below, whose entries keep pointers into this string.
    const std::string version = std::string("kestrum ") + KESTRUM_VERSION + "\n";
    const Case cases[] = {
        {{"--help"}, "Usage: kestrum [OPTION]...\n"},
        {{"--he"}, "Usage: kestrum [OPTION]...\n"},  // a long option may be shortened
        {{"--scale", "3", "--help"}, "Usage: kestrum [OPTION]...\n"},
        {{"--help", "--bogus"}, "Usage: kestrum [OPTION]...\n"},  // read left to right
        {{"--version"}, version.c_str()},
        {{"--v"}, version.c_str()},
        {{"-h"}, "Usage: kestrum [OPTION]...\n"},
        {{"-V"}, version.c_str()},
        {{"-V", "--help"}, version.c_str()},
    };
    for (const Case& c : cases) {
        const Finished out = RunKestrum(c.arguments, STDOUT);
        EXPECT_EQ(out.status, 0) << Shown(c.arguments);
        // rfind from position 0 can match only at the very start, so this tests for a prefix.
        EXPECT_EQ(out.output.rfind(c.startsWith, 0), 0u) << Shown(c.arguments) << ":\n"
                                                         << out.output;
        const Finished err = RunKestrum(c.arguments, STDERR);
        EXPECT_EQ(err.output, "") << Shown(c.arguments);
    }
    // The prefix check in the loop would accept further text after the version; this comparison
    // does not.
    EXPECT_EQ(RunKestrum({"--version"}, STDOUT).output, version) << "one line, nothing more";
}

TEST(CommandLine, AnAnswerThatCannotBeWrittenEndsWithStatusOne) {
    for (const char* option : {"--help", "--version"}) {
        // Every write to /dev/full fails for lack of space. A program that buffers its output may
        // meet the error only when it flushes, so status 1 requires that the flush is checked too.
        const Finished full = RunKestrum({option}, ">/dev/full");
        EXPECT_EQ(full.status, 1) << option;
        EXPECT_EQ(full.output,
                  "kestrum: cannot write to standard output: No space left on device\n")
            << option;
    }
}

TEST(CommandLine, HelpNamesEveryOptionAndKey) {
    const std::string help = RunKestrum({"--help"}, STDOUT).output;
    // The leading line break and two spaces tie an entry to the start of a help line, and the
    // trailing space keeps a longer name from matching. The remaining strings may stand anywhere.
    for (const char* line :
         {"\n  --scale N ", "\n  Tab, Down, Enter ", "\n  Shift+Tab, Up ", "\n  Escape ",
          "\n  Backspace ", "\n  Ctrl+C ", "\n  Ctrl+V ", "\n  Alt+Enter ", "\n  q, Q, Alt+F4 ",
          "close button", "\n  -h, --help ", "\n  -V, --version ", " 1920x1080 ", "2.39:1",
          "KESTRUM_SCALE"}) {
        EXPECT_NE(help.find(line), std::string::npos) << line;
    }
}

TEST(CommandLine, MistakesGoToStandardErrorWithStatusTwo) {
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    // Short options are not combined, so '-hV' is reported whole, and after '--' even '--help' is
    // a plain argument. '--scale' takes the next word although it starts with a dash, as with
    // '-1'; '--scale=' has a value, an empty one, and is invalid rather than missing.
    const Case cases[] = {
        {{"--bogus"}, std::string("kestrum: unrecognized option '--bogus'\n") + HINT},
        {{"-v"}, std::string("kestrum: unrecognized option '-v'\n") + HINT},
        {{"-hV"}, std::string("kestrum: unrecognized option '-hV'\n") + HINT},
        {{"-H"}, std::string("kestrum: unrecognized option '-H'\n") + HINT},
        {{"extra"}, std::string("kestrum: unexpected argument 'extra'\n") + HINT},
        {{"-"}, std::string("kestrum: unexpected argument '-'\n") + HINT},
        {{"--", "--help"}, std::string("kestrum: unexpected argument '--help'\n") + HINT},
        {{"--scale", "2", "extra"}, std::string("kestrum: unexpected argument 'extra'\n") + HINT},
        {{"--version=2"}, std::string("kestrum: option '--version' takes no value\n") + HINT},
        {{"--scale"}, "kestrum: option '--scale' needs a value, a whole number from 1 to 8\n"},
        {{"--scale", "0"}, "kestrum: invalid scale '0': it must be a whole number from 1 to 8\n"},
        {{"--scale", "9"}, "kestrum: invalid scale '9': it must be a whole number from 1 to 8\n"},
        {{"--scale=x"}, "kestrum: invalid scale 'x': it must be a whole number from 1 to 8\n"},
        {{"--scale="}, "kestrum: invalid scale '': it must be a whole number from 1 to 8\n"},
        {{"--scale", "-1"}, "kestrum: invalid scale '-1': it must be a whole number from 1 to 8\n"},
        {{"--scale", "2.5"},
         "kestrum: invalid scale '2.5': it must be a whole number from 1 to 8\n"},
    };
    for (const Case& c : cases) {
        const Finished err = RunKestrum(c.arguments, STDERR);
        EXPECT_EQ(err.status, 2) << Shown(c.arguments);
        EXPECT_EQ(err.output, c.message) << Shown(c.arguments);
        EXPECT_EQ(RunKestrum(c.arguments, STDOUT).output, "") << Shown(c.arguments);
    }
}

// These go on to open the window, which without a display fails.
TEST(CommandLine, AGoodScaleOrNoneGoesOnToTheWindow) {
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> environment;
        std::string firstLine;  // of standard error, up to the reason
    };
    // A bad value in the environment only causes this warning and the run goes on, whereas the
    // same value given to --scale ends it with status 2.
    const std::string ignored =
        "kestrum: ignoring KESTRUM_SCALE='9': the scale is a whole number from 1 to 8\n";
    // An empty KESTRUM_SCALE counts as none and brings no warning.
    const Case cases[] = {
        {{}, {}, CANNOT_OPEN},
        {{"--scale", "1"}, {}, CANNOT_OPEN},
        {{"--scale=8"}, {}, CANNOT_OPEN},
        {{"--sc", "4"}, {}, CANNOT_OPEN},
        {{"--scale", "2", "--scale", "3"}, {}, CANNOT_OPEN},
        {{}, {"KESTRUM_SCALE=3"}, CANNOT_OPEN},
        {{}, {"KESTRUM_SCALE="}, CANNOT_OPEN},
        {{"--scale", "2"}, {"KESTRUM_SCALE=9"}, CANNOT_OPEN},  // the option wins, unread
        {{}, {"KESTRUM_SCALE=9"}, ignored + CANNOT_OPEN},
        {{}, {"KESTRUM_SCALE=two"}, "kestrum: ignoring KESTRUM_SCALE='two'"},
    };
    for (const Case& c : cases) {
        const Finished err = RunKestrum(c.arguments, STDERR, c.environment);
        // Naming the first change is enough, as no case here has more than one.
        const std::string shown =
            Shown(c.arguments) + (c.environment.empty() ? "" : " with " + c.environment[0]);
        // Status 1 rather than 2 shows that the arguments were accepted.
        EXPECT_EQ(err.status, 1) << shown;
        EXPECT_EQ(err.output.rfind(c.firstLine, 0), 0u) << shown << ":\n" << err.output;
        EXPECT_EQ(RunKestrum(c.arguments, STDOUT, c.environment).output, "") << shown;
    }
}

// Said in the program's words, whichever of the two displays is missing or
// unreachable.
TEST(CommandLine, NoDisplayIsSaidOnOneLineOfItsOwn) {
    struct Case {
        std::vector<std::string> environment;
        std::string reason;
    };
    // A relative WAYLAND_DISPLAY is looked up in XDG_RUNTIME_DIR; pointing that at a missing
    // directory makes the last case fail with the same reason on any machine.
    const Case cases[] = {
        {{"KESTRUM_BACKEND", "WAYLAND_DISPLAY"},
         "no X display (DISPLAY is not set) and no Wayland compositor to connect to"},
        {{"KESTRUM_BACKEND", "WAYLAND_DISPLAY", "DISPLAY=:59999"},
         "cannot connect to X display \":59999\" and no Wayland compositor to connect to"},
        {{"KESTRUM_BACKEND", "XDG_RUNTIME_DIR=/nonexistent", "WAYLAND_DISPLAY=kestrum-none"},
         "no X display (DISPLAY is not set) and cannot connect to Wayland display "
         "\"kestrum-none\" (No such file or directory)"},
    };
    for (const Case& c : cases) {
        const Finished err = RunKestrum({}, STDERR, c.environment);
        EXPECT_EQ(err.status, 1) << c.reason;
        // Compared whole, so an extra line from a display library would fail the test.
        EXPECT_EQ(err.output, CANNOT_OPEN + c.reason + "\n");
    }
}

}  // namespace
