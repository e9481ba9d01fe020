// A compositor on a session bus of its own that tells a test nothing of its
// windows nor shows it their pictures (mutter, KWin): the view is read from
// the program's own protocol log, what it asked for and what the
// compositor configured.
#pragma once

#include "compositor_session.h"

class LoggedSession : public CompositorSession {
  public:
    // Ends the compositor first, so that dbus-run-session, left to end by
    // itself, ends the bus with it.
    ~LoggedSession() override;
    bool FindView(View& view) override;
    Picture Capture() override { return Picture(); }
    std::string ProgramOutput() const override;
    void KillCompositor() override;

  protected:
    // Runs `command` (a shell command) under dbus-run-session and waits for
    // its socket.
    ::testing::AssertionResult StartOnSessionBus(const std::string& command,
                                                 const std::vector<std::string>& environment);
    std::vector<std::string> ProgramCommand(std::vector<std::string>& changes) const override;

    std::string busAddress_;

  private:
    pid_t compositorPid_ = -1;
};
