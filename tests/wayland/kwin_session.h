// A private KWin on a virtual output. Its fake input is for clients it
// trusts by their desktop file and its screenshots likewise, so a test can
// neither type on it nor see its pictures: it shows the window and ends.
#pragma once

#include "logged_session.h"

class KWinSession : public LoggedSession {
  public:
    ::testing::AssertionResult Start(int outputScale = 1) override;
    // The output at a scale as KWin takes it, a fractional one such as "1.5"
    // among them.
    ::testing::AssertionResult StartAtScale(const std::string& scale);
    void TypeText(const std::string& /*utf8*/) override {}
    void PressKey(uint32_t /*keysym*/,
                  const std::vector<std::string>& /*modifiers*/ = {}) override {}
    void HoldKey(uint32_t /*keysym*/, bool /*down*/) override {}
    void Click(int /*x*/, int /*y*/) override {}
    void SendCloseRequest() override {}
};
