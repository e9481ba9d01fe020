// Keyboard messages read into the key funnel: the virtual key of a press
// for what has no text, WM_CHAR for the text Windows typed.
#include "screen/key_funnel.h"
#include "screen/win32/key_reading.h"
#include "screen/win32/win32.h"

namespace win32 {

namespace {

Utf16Joiner joiner;

constexpr LPARAM EXTENDED_FLAG = 1 << 24;
constexpr LPARAM WAS_DOWN_FLAG = 1 << 30;

// The modifiers as they were when the message was sent, in one read: under
// Wine each read of the keyboard's state is a round trip to its server.
KeyModifiers ModifiersHeld() {
    BYTE state[256] = {};
    GetKeyboardState(state);
    return ModifiersInKeyboardState(state);
}

void Feed(ScreenWindow& window, PressedKey& press) {
    press.stamp = static_cast<unsigned long>(GetMessageTime());
    // Windows composes dead keys and AltGr itself.
    if (FeedKeyPress(window, press, nullptr) == KeyAction::ToggleFullScreen) {
        ChangeFullScreen(sizing.fullScreen.fullScreen ? FullScreenEvent::Leave
                                                      : FullScreenEvent::Enter);
    }
}

}  // namespace

void HandleKeyDown(ScreenWindow& window, WPARAM virtualKey, LPARAM flags) {
    PressedKey press = ReadKeyDown(static_cast<unsigned>(virtualKey), (flags & EXTENDED_FLAG) != 0,
                                   (flags & WAS_DOWN_FLAG) != 0, ModifiersHeld());
    if (press.groups[0].symbol != key_symbol::NONE || press.typed.character != 0) {
        Feed(window, press);
    }
}

// The control characters WM_CHAR also sends (Enter, Tab, Ctrl+letters)
// came as their keys already.
void HandleCharacter(ScreenWindow& window, WPARAM unit) {
    const char32_t character = joiner.Take(static_cast<char16_t>(unit));
    if (character < 0x20 || character == 0x7F) {
        return;
    }
    PressedKey press = ReadTypedCharacter(character, ModifiersHeld());
    Feed(window, press);
}

}  // namespace win32
