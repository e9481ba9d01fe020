// A private headless mutter on its own session bus. It takes keys through
// its remote desktop interface; it tells nobody of its windows nor shows
// its pictures without a screen cast, so the view is read from the
// program's own protocol log: what it asked for and what the compositor
// configured.
#pragma once

#include "compositor_session.h"

class MutterSession : public CompositorSession {
  public:
    MutterSession() = default;
    ~MutterSession() override;
    ::testing::AssertionResult Start(int outputScale = 1) override;
    bool FindView(View& view) override;
    Picture Capture() override { return Picture(); }
    void TypeText(const std::string& utf8) override;
    void PressKey(uint32_t keysym, const std::vector<std::string>& modifiers = {}) override;
    void HoldKey(uint32_t keysym, bool down) override;
    // Without a screen cast its pointer cannot be placed.
    void Click(int /*x*/, int /*y*/) override {}
    // mutter's own close, Alt+F4.
    void SendCloseRequest() override;
    std::string ProgramOutput() const override;
    void KillCompositor() override;

  protected:
    std::vector<std::string> ProgramCommand(std::vector<std::string>& changes) const override;

  private:
    ::testing::AssertionResult StartKeyboard();
    void SendKeys(const std::vector<std::string>& events);
    std::string ReadAnswer();

    ChildProcess keyboard_;
    int requests_ = -1;  // the helper's named pipes
    int answers_ = -1;
    std::string busAddress_;
    pid_t mutterPid_ = -1;
};
