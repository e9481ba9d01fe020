// Keys and clicks on a private X server through XTEST, for a compositor
// that runs there as an X client and takes the server's keyboard and
// pointer as its seat, and the server's screen read back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "child_process.h"
#include "picture.h"

struct _XDisplay;

class XTestInput {
  public:
    XTestInput() = default;
    XTestInput(const XTestInput&) = delete;
    XTestInput& operator=(const XTestInput&) = delete;
    ~XTestInput();

    bool Connect(const std::string& displayName, std::string& error);
    // Digits and letters, one press a character, Shift held for capitals.
    void TypeText(const std::string& text);
    // One press of the key giving `keysym` while `modifiers` are held, named
    // as xkbcommon names them (XKB_MOD_NAME_ALT...).
    void PressKey(uint32_t keysym, const std::vector<std::string>& modifiers = {});
    // The key giving `keysym` held down, or let go.
    void HoldKey(uint32_t keysym, bool down);
    // A left click at root point (x, y), held across a few of the program's
    // passes, after which the pointer moves to `rest`.
    void Click(int x, int y, int restX, int restY);
    void MovePointer(int x, int y);
    // Button 1 (left) or 3 (right) pressed or let go where the pointer is.
    void HoldButton(unsigned button, bool down);
    // Gives the keyboard focus to the compositor's window, the server's top
    // one; false while there is none.
    bool FocusTopWindow();
    // The screen's area from its top left corner, as 0x00RRGGBB; empty
    // where it cannot be read.
    Picture ReadScreen(int width, int height);

  private:
    void SendKey(uint32_t keysym, const std::vector<uint32_t>& modifierKeysyms);

    _XDisplay* display_ = nullptr;
};

// A private X server whose screen holds a compositor's window of `width` by
// `height` at its top left and `margin` more each way, with `input`
// connected to it; `displayName` is then its display.
::testing::AssertionResult StartSeatServer(ChildProcess& server, XTestInput& input, int width,
                                           int height, int margin, std::string& displayName);
