// The real program in a private headless sway, driven by a virtual keyboard
// and pointer and read back from screenshots.
//
//     SwaySession session;
//     ASSERT_TRUE(session.Launch());   // compositor, program, its view, its first picture
//     session.Input().TypeText("1920");
//     EXPECT_TRUE(WaitFor([&] { return session.CellsMatchText(2, 11, "1920", BLACK, WHITE); }));
//
// sway refuses to run as root; a test run as root runs it as an unprivileged
// account, in a runtime directory of that account's own.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "child_process.h"
#include "virtual_input.h"
#include "x_session.h"  // Picture, WaitFor

// A window as the compositor's tree shows it; coordinates in the layout.
struct View {
    std::string type;  // "con" when tiled, "floating_con" when floating
    std::string appId;
    std::string title;
    int x = 0;  // the client area's top left corner
    int y = 0;
    int width = 0;
    int height = 0;
    bool fullScreen = false;
};

class SwaySession {
  public:
    SwaySession() = default;
    SwaySession(const SwaySession&) = delete;
    SwaySession& operator=(const SwaySession&) = delete;
    // Ends the program, if still running, the compositor and its directory.
    ~SwaySession();

    // Starts the compositor on one 1280 by 1024 output of scale `outputScale`.
    ::testing::AssertionResult Start(int outputScale = 1);
    // Starts the compositor if need be, then the program with `environment`
    // ("NAME=value" sets, "NAME" removes), and waits for its view and its
    // first picture.
    ::testing::AssertionResult Launch(const std::vector<std::string>& environment = {});
    // Starts the program without waiting for anything.
    ::testing::AssertionResult StartProgram(const std::vector<std::string>& environment = {});

    // The program's view, if the tree has one.
    bool FindView(View& view);
    VirtualInput& Input() { return input_; }
    // A left click at (x, y) of the client area, in layout units.
    void Click(int x, int y);
    // What the window's close button does: sway's `kill`.
    void SendCloseRequest();
    // The client area in output pixels: at scale 2, twice as wide as the view.
    Picture Capture();
    // Text cells (row, column) onwards, 1-based, show `text` in a capture
    // taken at one output pixel per picture pixel.
    bool CellsMatchText(int row, int column, const std::string& text, uint32_t foreground,
                        uint32_t background);
    bool ProgramRunning() { return program_.Running(); }
    int WaitForExit(std::chrono::milliseconds timeout = DEFAULT_TIMEOUT);
    std::string ProgramOutput() const { return program_.Output(); }
    pid_t ProgramPid() const { return program_.Pid(); }
    // sway's own command, as `swaymsg` takes it; true if it succeeded.
    bool Command(const std::string& command);

    // The environment changes that make a program a client of this compositor.
    std::vector<std::string> ClientEnvironment() const;

  private:
    std::string RunTool(const std::vector<std::string>& arguments);
    std::vector<std::string> AsAccount(const std::vector<std::string>& arguments) const;

    ChildProcess compositor_;
    ChildProcess program_;
    VirtualInput input_;
    std::string runtimeDir_;
    std::string swaySocket_;
    std::string waylandSocket_;
    int layoutWidth_ = 0;  // in layout units, which output scale divides
    int layoutHeight_ = 0;
};
