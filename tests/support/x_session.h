// The real program on a private X server (Xvfb, so parallel tests never
// share one), driven by real input through the XTEST extension and read back
// from the window's own pixels.
//
//     XSession session;
//     ASSERT_TRUE(session.Launch());  // server, program, window, first frame, focus
//     session.TypeText("1920");
//     EXPECT_TRUE(WaitFor([&] { return session.CellsMatchText(2, 11, "1920", 0, 0xFFFFFF); }));
//     session.TypeText("q");
//     EXPECT_EQ(session.WaitForExit(), 0);
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "child_process.h"
#include "picture.h"
#include "wait.h"

// Xlib's own headers stay out of the tests: their macros (None, Bool, Status)
// clash with much else.
struct _XDisplay;

// A window manager the test starts on its server, or none, each in its
// stock settings. STAND_IN is the tests' own, which
// SessionOptions::managerArguments may make misbehave.
enum class WindowManager { NONE, OPENBOX, XFWM4, METACITY, AWESOME, FLUXBOX, STAND_IN };
const char* NameOf(WindowManager manager);
inline void PrintTo(WindowManager manager, std::ostream* stream) {
    *stream << NameOf(manager);
}

class XSession;

struct SessionOptions {
    std::string program = KESTRUM_BINARY;
    std::vector<std::string> arguments;  // after the program's name
    // Changes to the program's environment: "NAME=value" sets, "NAME" alone
    // removes.
    std::vector<std::string> environment;
    WindowManager manager = WindowManager::NONE;
    std::string screen = "1024x768x24";  // Xvfb's screen 0: WIDTHxHEIGHTxDEPTH
    // The resource database as xrdb puts it on the root window, e.g.
    // "Xft.dpi:\t192\n"; empty leaves it unset.
    std::string resources;
    std::vector<std::string> serverArguments;  // more of Xvfb's options
    // The server listens on TCP too, and the program reaches it there, as
    // 127.0.0.1:N, where it cannot share memory with it.
    bool overTcp = false;
    // The command Xvfb and its options follow, as a wrapper that runs it in
    // a namespace of its own; empty runs it directly.
    std::vector<std::string> serverWrapper;
    std::vector<std::string> managerArguments;  // after the manager's command
    // How long the program may take to show its window: longer for one
    // that starts slowly, as under Wine.
    std::chrono::milliseconds windowPatience = DEFAULT_TIMEOUT;
    // Runs on the server, after the manager has started and before the
    // program does, e.g. to set monitors up with Xrandr.
    std::function<::testing::AssertionResult(XSession&)> prepare;
};

// A window's client area in root coordinates.
struct Rectangle {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const Rectangle& other) const {
        return x == other.x && y == other.y && width == other.width && height == other.height;
    }
};
std::ostream& operator<<(std::ostream& stream, const Rectangle& rectangle);

// The sizes in WM_NORMAL_HINTS; 0 where the hints name none.
struct SizeHints {
    int minWidth = 0;
    int minHeight = 0;
    int maxWidth = 0;
    int maxHeight = 0;
};

class XSession {
  public:
    XSession() = default;
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;
    // Ends the program, if still running, and the server.
    ~XSession();

    // Starts the server and the program, finds the program's window, waits
    // for its first finished frame and gives it the keyboard focus.
    // `environment` changes the program's environment: "NAME=value" sets,
    // "NAME" alone removes.
    ::testing::AssertionResult Launch(const std::string& program = KESTRUM_BINARY,
                                      const std::vector<std::string>& environment = {});
    // The same with a window manager, server options and program arguments.
    ::testing::AssertionResult Launch(const SessionOptions& options);
    // Starts the server, its manager and the program, and returns without
    // waiting for a window.
    ::testing::AssertionResult Start(const SessionOptions& options);
    // Whether any client made a window on the root since Start.
    bool WindowWasCreated();

    // UTF-8 text, one key press a character, Shift pressed where the US
    // keyboard needs it; a character missing from the keyboard is put on a
    // spare key first. '\n' is the Enter key. The program queues at most 15
    // keys between two polls.
    void TypeText(const std::string& utf8);
    // One press and release of `key` while `modifiers` are held, e.g.
    // PressKey(XK_F4, {XK_Alt_L}).
    void PressKey(unsigned long keysym, const std::vector<unsigned long>& modifiers = {});
    // A key held down (it repeats) until released.
    void KeyDown(unsigned long keysym);
    void KeyUp(unsigned long keysym);
    // Picture coordinates, relative to the client area's top left corner.
    void MovePointer(int x, int y);
    // Moves there, then holds the button long enough for a program polling
    // every 10 ms to see it. Buttons 4 and 5 turn the wheel.
    void Click(int x, int y, unsigned button = 1);
    void PressButton(unsigned button);
    void ReleaseButton(unsigned button);
    // Gives the keyboard focus to the program's window, or to none.
    void Focus();
    void Unfocus();
    // What the window's close button sends.
    void SendCloseRequest();

    Picture Capture();
    uint32_t PixelAt(int x, int y);
    // Whether text cell (row, column), 1-based, 8 by 16 pixels, shows glyph
    // `code` of the program's own table in `foreground` on `background`.
    bool CellMatchesGlyph(int row, int column, uint8_t code, uint32_t foreground,
                          uint32_t background);
    // Text cells (row, column) onwards show `text`.
    bool CellsMatchText(int row, int column, const std::string& text, uint32_t foreground,
                        uint32_t background);
    std::string Title();  // UTF-8
    // Whether the program's window has the property `name`.
    bool HasProperty(const std::string& name);
    // WM_NAME decoded by its type, as tools in a UTF-8 locale show it.
    std::string LegacyTitle();
    // The bytes of the window's property `name` in format 8, and the name of
    // its type; empty where it has none.
    std::string PropertyBytes(const std::string& name, std::string& type);
    SizeHints NormalHints();
    int ClientWidth();
    int ClientHeight();
    Rectangle ClientGeometry();
    Rectangle ScreenGeometry();
    // The window covers the whole screen.
    bool IsFullScreen();

    // The manager's part: atoms named in _NET_WM_ALLOWED_ACTIONS and
    // _NET_WM_STATE of the program's window.
    std::vector<std::string> AllowedActions();
    std::vector<std::string> WindowState();
    // What a title bar's maximise button or a pager asks the manager for.
    void RequestMaximise();
    // What the manager's close button does: through the manager where one
    // runs, else straight to the window.
    void RequestClose();
    // A maximise of the height alone, as some managers offer it.
    void RequestMaximiseVertically();

    // Managers and screens that change under the running program.
    //
    // Starts `manager` on the server, as Launch does, and waits until it
    // manages windows.
    ::testing::AssertionResult StartWindowManager(WindowManager manager);
    // Ends the manager with `signal` and waits for it, and for the server to
    // give the program's window back to the root.
    ::testing::AssertionResult KillManager(int signal);
    // Runs xrandr on the server with `arguments`.
    ::testing::AssertionResult Xrandr(const std::vector<std::string>& arguments);
    // Root coordinates, wherever the program's window is.
    void MovePointerOnScreen(int x, int y);

    // The program's exit status, or ChildProcess::TIMED_OUT after killing it.
    int WaitForExit(std::chrono::milliseconds timeout = DEFAULT_TIMEOUT);
    std::string ProgramOutput() const { return program_.Output(); }
    // What the window manager wrote: the stand-in's reports.
    std::string ManagerOutput() const { return manager_.Output(); }
    bool ProgramRunning() { return program_.Running(); }
    // The private server, for other X clients a test runs on it.
    const std::string& DisplayName() const { return displayName_; }

    // For tests of input the program must not lose, and of its end.
    //
    // Moves there, presses the left button and lets go after `hold`; with
    // none, press and release reach the server together.
    void ClickHeld(int x, int y, std::chrono::milliseconds hold);
    // Moves the pointer to (x1, y1), (x2, y2), (x1, y1)... `moves` times in
    // all, as fast as the server takes it; the points may lie outside.
    void SweepPointer(int x1, int y1, int x2, int y2, int moves);
    void SignalProgram(int signal);
    // What a tiling manager or another client does to the window whatever
    // size it asks for; no manager must run.
    void ResizeWindow(int width, int height);
    // What a manager does with the window on another desktop: unmaps it,
    // and maps it again, until it is viewable; no manager must run.
    void UnmapWindow();
    ::testing::AssertionResult MapWindow();
    // Maps a window of the test's own over the program's and takes it away
    // again, as a menu passing over it does: what it covered is exposed.
    void PassWindowOver();
    pid_t ProgramPid() const { return program_.Pid(); }
    // Ends the server with `signal` while the program still runs; the test's
    // own connection is closed first, so nothing of the session's may touch
    // the display afterwards.
    void KillServer(int signal);
    // A press and release of `key`, with Ctrl held if `control`, sent to the
    // window by another client rather than typed, stamped CurrentTime as
    // such programs often do.
    void SendSyntheticKey(unsigned long keysym, bool control);
    // What another client can do to the program: destroy its window, or
    // close its connection (XKillClient).
    void DestroyProgramWindow();
    void KillProgramClient();
    // Stops the server (SIGSTOP); the session's own connection waits
    // unused until the session ends, which lets the server go on first.
    void StopServer();
    // The class half of the window's WM_CLASS, by which desktops match it
    // to its desktop entry.
    std::string WindowClass();
    // Draws on the program's window as any client may, 0x00RRGGBB on a
    // 24-bit screen; the program is told nothing of it.
    void PaintOnWindow(int x, int y, int width, int height, uint32_t colour);
    // Clears a part of the program's window to its background and makes the
    // server tell the program it was exposed.
    void ExposeArea(int x, int y, int width, int height);

    // For tests of keyboard layouts.
    //
    // The server's keyboard as setxkbmap sets it, e.g. {"-layout", "us,ru"}.
    ::testing::AssertionResult SetKeyboard(const std::vector<std::string>& setxkbmapArguments);
    // Makes `group` (0 for the first layout) the keyboard's active one.
    void LockKeyboardGroup(int group);
    // One press and release of the key `keycode` while `modifiers` are held:
    // where the layout moves keysyms, the key a user presses is its place.
    void PressKeycode(unsigned keycode, const std::vector<unsigned long>& modifiers = {});

  private:
    ::testing::AssertionResult StartServer(const SessionOptions& options);
    ::testing::AssertionResult StartManager(WindowManager manager);
    ::testing::AssertionResult FindWindow(std::chrono::milliseconds patience);
    std::vector<std::string> AtomList(const char* property);
    void SendToRoot(const char* message, const std::vector<long>& data);
    Picture CaptureArea(int x, int y, int width, int height);
    void Flush();
    void SendKey(unsigned long keysym, bool press);
    // A key that gives `keysym`, if need be by remapping a spare one.
    unsigned KeycodeFor(unsigned long keysym);

    ChildProcess server_;
    ChildProcess manager_;
    ChildProcess program_;
    WindowManager managerKind_ = WindowManager::NONE;
    std::string configHome_;  // the manager's own settings, fresh for each session
    std::string displayName_;
    _XDisplay* display_ = nullptr;
    unsigned long window_ = 0;
    bool windowCreated_ = false;
    bool serverStopped_ = false;
    std::vector<std::string> managerArguments_;
};
