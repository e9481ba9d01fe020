// The browser's backend: the page holds one canvas for the window, and its
// script queues the browser's events until the runtime waits. The program
// keeps its own loop: each wait sleeps through Asyncify, which hands the
// browser its turn, so a pass of the program is a pass of the page.
#include <emscripten.h>

#include <cstdlib>

#include "screen/web/web.h"

namespace web {

namespace {

constexpr int EVENT_NUMBERS = 6;

// Takes the oldest event the page queued into `numbers` (its kind, then
// its numbers, then its text's length in bytes) and gives its text, which
// the caller frees; the kind is 0 where none is waiting.
EM_JS(char*, web_take_event, (int* numbers), { return Module.page.takeEvent(numbers); });

EM_JS(void, web_open, (const char* title, int pasteLimit),
      { Module.page.open(UTF8ToString(title), pasteLimit); });

EM_JS(void, web_toggle_full_screen, (), { Module.page.toggleFullScreen(); });

EM_JS(void, web_beep, (int hertz, int milliseconds), { Module.page.beep(hertz, milliseconds); });

EM_JS(void, web_close, (), { Module.page.close(); });

bool TakeEvent(PageEvent& event) {
    int numbers[EVENT_NUMBERS + 2] = {};
    char* text = web_take_event(numbers);
    event.kind = static_cast<EventKind>(numbers[0]);
    for (int i = 0; i < EVENT_NUMBERS; ++i) {
        event.numbers[i] = numbers[i + 1];
    }
    event.text.assign(text == nullptr ? "" : text,
                      text == nullptr ? 0 : static_cast<size_t>(numbers[EVENT_NUMBERS + 1]));
    std::free(text);
    return event.kind != EventKind::None;
}

void HandleEvents(ScreenWindow& window) {
    PageEvent event;
    while (TakeEvent(event)) {
        switch (event.kind) {
            case EventKind::Key:
                HandleKey(window, event);
                break;
            case EventKind::Pointer:
                HandlePointer(window, event);
                break;
            case EventKind::Surface:
                HandleSurface(window, event);
                break;
            case EventKind::Focus:
                HandleFocus(window, event);
                break;
            case EventKind::Paste:
                HandlePaste(window, event);
                break;
            case EventKind::FullScreen:
                ToggleFullScreen();
                break;
            case EventKind::None:
                break;
        }
    }
    CheckPasteTime(MonotonicNow());
}

OpenResult Open(ScreenWindow& window, OpenError& /*error*/) {
    web_open(window.title.c_str(), static_cast<int>(CLIPBOARD_TEXT_LIMIT));
    HandleEvents(window);
    return OpenResult::Opened;
}

void Wait(ScreenWindow& window, int milliseconds) {
    HandleEvents(window);
    Present(window);
    DescribeFieldsIfChanged(window);
    if (milliseconds > 0) {
        emscripten_sleep(static_cast<unsigned>(milliseconds));
    }
}

void Beep(ScreenWindow& /*window*/, int hertz, int milliseconds) {
    web_beep(hertz, milliseconds);
    emscripten_sleep(static_cast<unsigned>(milliseconds));
}

// The page says the program has ended, and offers to start it again.
void Close(ScreenWindow& /*window*/) {
    web_close();
}

constexpr WindowBackend BACKEND = {Open, Wait, Beep, RequestClipboard, WriteClipboard, Close};

}  // namespace

// The browser's full screen, which the browser leaves by its own way too
// (Escape): the page's size follows either way.
void ToggleFullScreen() {
    web_toggle_full_screen();
}

}  // namespace web

const WindowBackend* OpenChosenBackend(ScreenWindow& window, std::string& error) {
    OpenError reason;
    if (web::BACKEND.open(window, reason) != OpenResult::Opened) {
        error = reason.text;
        return nullptr;
    }
    return &web::BACKEND;
}

// The browser's console has standard error.
void ShowErrorWhereNobodyReads(const std::string& /*lines*/, const std::string& /*title*/) {}
