// A private headless mutter. It takes keys through its remote desktop
// interface, and shows its pictures only to a screen cast.
#pragma once

#include "logged_session.h"

class MutterSession : public LoggedSession {
  public:
    MutterSession() = default;
    ~MutterSession() override;
    ::testing::AssertionResult Start(int outputScale = 1) override;
    void TypeText(const std::string& utf8) override;
    void PressKey(uint32_t keysym, const std::vector<std::string>& modifiers = {}) override;
    void HoldKey(uint32_t keysym, bool down) override;
    // Without a screen cast its pointer cannot be placed.
    void Click(int /*x*/, int /*y*/) override {}
    // mutter's own close, Alt+F4.
    void SendCloseRequest() override;

  private:
    ::testing::AssertionResult StartKeyboard();
    void SendKeys(const std::vector<std::string>& events);
    std::string ReadAnswer();

    ChildProcess keyboard_;
    int requests_ = -1;  // the helper's named pipes
    int answers_ = -1;
};
