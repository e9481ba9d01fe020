// A private headless sway, driven by a virtual keyboard and pointer and read
// back from screenshots. sway refuses to run as root; a test run as root
// runs it as an unprivileged account, in a runtime directory of that
// account's own.
#pragma once

#include "compositor_session.h"
#include "virtual_input.h"

class SwaySession : public CompositorSession {
  public:
    ::testing::AssertionResult Start(int outputScale = 1) override;
    bool FindView(View& view) override;
    Picture Capture() override;
    // The whole output, in its own pixels.
    Picture CaptureOutput();
    void TypeText(const std::string& utf8) override { input_.TypeText(utf8); }
    void PressKey(uint32_t keysym, const std::vector<std::string>& modifiers = {}) override {
        input_.PressKey(keysym, modifiers);
    }
    void HoldKey(uint32_t keysym, bool down) override { input_.HoldKey(keysym, down); }
    // The virtual keyboard's layout, and a press by keycode on it: see VirtualInput.
    bool SetKeyboard(const std::string& layout, const std::string& options, std::string& error) {
        return input_.SetKeyboard(layout, options, error);
    }
    void PressKeycode(uint32_t keycode, const std::vector<std::string>& modifiers = {}) {
        input_.PressKeycode(keycode, modifiers);
    }
    void Click(int x, int y) override;
    // What the window's close button does: sway's `kill`.
    void SendCloseRequest() override;
    // sway's own command, as `swaymsg` takes it; true if it succeeded.
    bool Command(const std::string& command);

  protected:
    std::vector<std::string> ProgramCommand(std::vector<std::string>& changes) const override;

  private:
    std::string RunSwayTool(const std::vector<std::string>& arguments);
    std::vector<std::string> AsAccount(const std::vector<std::string>& arguments) const;

    VirtualInput input_;
    std::string swaySocket_;
    int layoutWidth_ = 0;  // in layout units, which output scale divides
    int layoutHeight_ = 0;
};
