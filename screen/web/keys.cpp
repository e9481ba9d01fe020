// The browser's keys read into the funnel, and the paste no key asked for.
#include "screen/web/key_reading.h"
#include "screen/web/web.h"

namespace web {

void HandleKey(ScreenWindow& window, const PageEvent& event) {
    const std::string code = event.text.c_str();
    const std::string key = event.text.c_str() + code.size() + 1;
    const PressedKey press = ReadKeyDown(code, key, event.numbers[KEY_MODIFIERS],
                                         static_cast<unsigned long>(event.numbers[KEY_STAMP]));
    if (FeedKeyPress(window, press, nullptr) == KeyAction::ToggleFullScreen) {
        ToggleFullScreen();
    }
}

void QueuePasteKey(ScreenWindow& window, unsigned long stamp) {
    PressedKey press;
    press.groups[0] = {'v', 'v'};
    press.groupCount = 1;
    press.modifiers.control = true;
    press.stamp = stamp;
    FeedKeyPress(window, press, nullptr);
}

}  // namespace web
