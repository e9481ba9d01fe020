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
    // weston has no close of its own: libdecor's close button.
    void SendCloseRequest() override;

  private:
    ::testing::AssertionResult StartXServer();

    bool seated_;
    std::string shell_;
    ChildProcess xServer_;
    std::string displayName_;
    XTestInput input_;
};
