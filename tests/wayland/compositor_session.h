// The real program in a private compositor of the test's own, driven by
// keys and clicks from devices the compositor lets a test make, and read
// back through what the compositor tells of its windows and pictures.
//
//     std::unique_ptr<CompositorSession> session = MakeSession(Compositor::SWAY);
//     ASSERT_TRUE(session->Launch());   // compositor, program, its view, its first picture
//     session->TypeText("1920");
//
// Each kind says what it can do: a compositor without a seat takes no
// input, and one that shows nobody its pictures cannot be read back.
#pragma once

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "child_process.h"
#include "picture.h"
#include "wait.h"

enum class Compositor {
    SWAY,           // headless, with virtual keyboard and pointer, screenshots
    WESTON,         // headless and without a seat: screenshots, no input
    WESTON_SEATED,  // on a private X server, whose keyboard and pointer are its seat
    MUTTER,         // headless, keys through its remote desktop interface, no pictures
    MUTTER_NESTED,  // on a private X server: its keyboard and pointer the seat, its screen read
    KWIN,           // on a virtual output, no input and no pictures for a test
};

const char* NameOf(Compositor compositor);
inline void PrintTo(Compositor compositor, std::ostream* stream) {
    *stream << NameOf(compositor);
}

// A window as the compositor tells of it; coordinates in the layout.
struct View {
    std::string appId;
    std::string title;
    int x = 0;  // the client area's top left corner
    int y = 0;
    int width = 0;
    int height = 0;
    bool fullScreen = false;
    bool floating = false;   // outside any tiling: every compositor here but a tiling one
    bool decorated = false;  // a title bar of the compositor's or of the program's own
};

class CompositorSession {
  public:
    CompositorSession() = default;
    CompositorSession(const CompositorSession&) = delete;
    CompositorSession& operator=(const CompositorSession&) = delete;
    // Ends the program, if still running, the compositor and its directory.
    virtual ~CompositorSession();

    // Starts the compositor on one 1280 by 1024 output of scale `outputScale`.
    virtual ::testing::AssertionResult Start(int outputScale = 1) = 0;
    // Starts the compositor if need be, then the program with `environment`
    // ("NAME=value" sets, "NAME" removes), and waits for its view and, where
    // the compositor shows pictures, its first one.
    ::testing::AssertionResult Launch(const std::vector<std::string>& environment = {});
    // Runs `binary` on the program's runtime in place of the program: a
    // stand-in that echoes what it polls.
    void UseProgram(const std::string& binary) { programBinary_ = binary; }
    // Runs the program through `wrapper`, a command it follows (valgrind...).
    void RunUnder(const std::vector<std::string>& wrapper) { programWrapper_ = wrapper; }
    // Runs the program with `arguments` after its name.
    void UseArguments(const std::vector<std::string>& arguments) { programArguments_ = arguments; }
    // Starts the program without waiting for anything.
    ::testing::AssertionResult StartProgram(const std::vector<std::string>& environment = {});

    // The program's view, if the compositor shows one.
    virtual bool FindView(View& view) = 0;
    // The client area in output pixels (at scale 2, twice as wide as the
    // view); empty where the compositor shows no pictures.
    virtual Picture Capture() = 0;
    // UTF-8 text, one press a character, Shift held where the layout needs it.
    virtual void TypeText(const std::string& utf8) = 0;
    // One press of the key giving `keysym` while `modifiers` are held, named
    // as xkbcommon names them (XKB_MOD_NAME_ALT...).
    virtual void PressKey(uint32_t keysym, const std::vector<std::string>& modifiers = {}) = 0;
    // The key giving `keysym` held down, or let go.
    virtual void HoldKey(uint32_t keysym, bool down) = 0;
    // A left click at (x, y) of the client area, in layout units.
    virtual void Click(int x, int y) = 0;
    // The window's close button: the compositor's close where it has one of
    // its own, else the one the program draws.
    virtual void SendCloseRequest() = 0;
    // Gives the keyboard focus back to the program where another client
    // took it and the compositor does not give it back by itself.
    virtual void Refocus() {}
    // What the program wrote, less anything the session had it log for itself.
    virtual std::string ProgramOutput() const { return program_.Output(); }
    // All the program wrote, its protocol log among it where it keeps one.
    std::string ProgramLog() const { return program_.Output(); }
    // Ends the compositor at once, as a crash would.
    virtual void KillCompositor();
    // Stops the compositor, as a debugger or a hung process would, or lets
    // it go on.
    void StopCompositor(bool stopped);

    // Text cells (row, column) onwards, 1-based, show `text` in a capture
    // taken at one output pixel per picture pixel.
    bool CellsMatchText(int row, int column, const std::string& text, uint32_t foreground,
                        uint32_t background);
    bool ProgramRunning() { return program_.Running(); }
    int WaitForExit(std::chrono::milliseconds timeout = DEFAULT_TIMEOUT);
    pid_t ProgramPid() const { return program_.Pid(); }
    // The environment changes that make a program a client of this compositor.
    std::vector<std::string> ClientEnvironment() const;

  protected:
    // A fresh runtime directory, the compositor's and its clients'.
    ::testing::AssertionResult MakeRuntimeDirectory();
    // Waits for the compositor's socket to appear in the runtime directory.
    ::testing::AssertionResult WaitForSocket();
    // The program's command line; the program's environment adds to `changes`.
    virtual std::vector<std::string> ProgramCommand(std::vector<std::string>& changes) const;
    // The program, after its wrapper if it has one.
    std::vector<std::string> ProgramLine() const;

    ChildProcess compositor_;
    ChildProcess program_;
    std::string runtimeDir_;
    std::string waylandSocket_;  // a path
    int outputScale_ = 1;
    std::string programBinary_ = KESTRUM_BINARY;
    std::vector<std::string> programWrapper_;
    std::vector<std::string> programArguments_;
};

std::unique_ptr<CompositorSession> MakeSession(Compositor compositor);

// Runs `command` to its end with `environment` changed as ChildProcess
// takes it; what it wrote, or empty where it could not run.
std::string RunTool(const std::vector<std::string>& command,
                    const std::vector<std::string>& environment);

// The file in `directory` whose name starts with `prefix`, without `avoid` in it.
std::string FindEntry(const std::string& directory, const std::string& prefix,
                      const std::string& avoid);
std::string ShellQuoted(const std::string& text);

// The account a compositor that refuses root runs as when the test is root.
constexpr const char* UNPRIVILEGED_ACCOUNT = "nobody";
// setpriv's options for becoming that account; empty where it has none.
std::vector<std::string> AccountOptions();
