// A private weston: headless, which gives it no seat, or on a private X
// server, whose keyboard and pointer become its seat. Its debugging
// interface tells of its windows (the scene graph) and takes screenshots.
#pragma once

#include <string>
#include <utility>

#include "compositor_session.h"
#include "x_test_input.h"

class WestonSession : public CompositorSession {
  public:
    // `shell` is the shell module weston runs; empty, its desktop shell.
    explicit WestonSession(bool seated, std::string shell = "")
        : seated_(seated), shell_(std::move(shell)) {}
    ::testing::AssertionResult Start(int outputScale = 1) override;
    bool FindView(View& view) override;
    Picture Capture() override;
    void TypeText(const std::string& utf8) override { input_.TypeText(utf8); }
    void PressKey(uint32_t keysym, const std::vector<std::string>& modifiers = {}) override {
        input_.PressKey(keysym, modifiers);
    }
    void HoldKey(uint32_t keysym, bool down) override { input_.HoldKey(keysym, down); }
    void Click(int x, int y) override;
    // A click beside the value boxes.
    void Refocus() override;
    // weston has no close of its own: the program's close button.
    void SendCloseRequest() override;
    // The `rows` of the layout right above the client area, where the
    // program draws its title bar, in output pixels.
    Picture CaptureAbove(int rows);
    // The pointer at (x, y) of the client area as it lies now, in layout
    // units; a button (1 left, 3 right) held down or let go there.
    void PointAt(int x, int y);
    void HoldButton(unsigned button, bool down) { input_.HoldButton(button, down); }

  private:
    ::testing::AssertionResult StartXServer();

    bool seated_;
    std::string shell_;
    ChildProcess xServer_;
    std::string displayName_;
    XTestInput input_;
};
