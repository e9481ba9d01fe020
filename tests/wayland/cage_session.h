// A private cage, the kiosk compositor, on its headless output: it lays its
// one window over the whole output, maximised, offers no viewport, no seat
// a test can type on and no word of its windows, and takes screenshots.
//
// A buffer as large as the output it hands to the output as it is, and a
// screenshot meanwhile shows the last picture it composed itself: on an
// output turned by a quarter or a half, which a buffer drawn upright cannot
// go to as it is, cage composes every picture and a screenshot shows it.
//
// cage refuses to run as root, and a test run as root runs it as an
// unprivileged account; in namespaces of its own, which give its X side a
// /tmp and a network of their own and end everything in them with it.
#pragma once

#include "compositor_session.h"

class CageSession : public CompositorSession {
  public:
    // The output turned clockwise `quarterTurns` times, 1 to 3.
    explicit CageSession(int quarterTurns) : quarterTurns_(quarterTurns) {}
    // cage's headless output has scale 1 only.
    ::testing::AssertionResult Start(int outputScale = 1) override;
    // The output, once the program's picture is on it.
    bool FindView(View& view) override;
    // The whole output, upright, in its own pixels.
    Picture Capture() override;
    void TypeText(const std::string& /*utf8*/) override {}
    void PressKey(uint32_t /*keysym*/,
                  const std::vector<std::string>& /*modifiers*/ = {}) override {}
    void HoldKey(uint32_t /*keysym*/, bool /*down*/) override {}
    void Click(int /*x*/, int /*y*/) override {}
    void SendCloseRequest() override {}

  private:
    int quarterTurns_;
};
