// A private mutter, headless or nested. Headless it takes keys through its
// remote desktop interface and shows its pictures only to a screen cast;
// nested it is a window on a private X server, whose keyboard and pointer
// are its seat and whose screen shows its pictures.
#pragma once

#include "logged_session.h"
#include "x_test_input.h"

class MutterSession : public LoggedSession {
  public:
    explicit MutterSession(bool nested = false) : nested_(nested) {}
    ~MutterSession() override;
    ::testing::AssertionResult Start(int outputScale = 1) override;
    // Nested, the view lies where its picture shows on the screen.
    bool FindView(View& view) override;
    Picture Capture() override;
    void TypeText(const std::string& utf8) override;
    void PressKey(uint32_t keysym, const std::vector<std::string>& modifiers = {}) override;
    void HoldKey(uint32_t keysym, bool down) override;
    // Headless, without a screen cast, its pointer cannot be placed.
    void Click(int x, int y) override;
    // Nested, the program's close button; headless, mutter's own close, Alt+F4.
    void SendCloseRequest() override;

    // Nested only: the whole output, in output pixels.
    Picture CaptureOutput();
    // The `rows` of the layout right above the client area, where the
    // program draws its title bar, in output pixels.
    Picture CaptureAbove(int rows);
    // The pointer at (x, y) of the client area as it lies now, in layout
    // units; a button (1 left, 3 right) held down or let go there.
    void PointAt(int x, int y);
    void HoldButton(unsigned button, bool down);

  private:
    // The view, and nested the client area's top left corner in output pixels.
    bool FindClientArea(View& view, int& left, int& top);
    ::testing::AssertionResult StartHeadless();
    ::testing::AssertionResult StartNested();
    ::testing::AssertionResult StartKeyboard();
    void SendKeys(const std::vector<std::string>& events);
    std::string ReadAnswer();

    bool nested_;
    ChildProcess keyboard_;
    int requests_ = -1;  // the helper's named pipes
    int answers_ = -1;
    ChildProcess xServer_;
    std::string displayName_;
    XTestInput input_;
};
