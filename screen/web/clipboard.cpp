// The clipboard without asking the user: a copy goes out through a copy
// event of the page's own, which the browser lets a page fire just after a
// key press; a paste comes in through the paste event the browser fires for
// Ctrl+V (or its menu) with the text, which arrives before the program asks
// for it, so it is kept until the request of the same key takes it.
#include <emscripten.h>

#include "screen/web/web.h"

namespace web {

namespace {

// The text the last paste event carried, for the key whose action it was.
struct OfferedPaste {
    bool present = false;
    bool hasText = false;
    unsigned long stamp = 0;
    std::string text;
};

struct Clipboard {
    PasteInProgress life;
    unsigned long requestStamp = 0;  // of the key whose paste is under way
    OfferedPaste offered;
};

Clipboard clipboard;

// The page's copy handler puts `text` on the clipboard; where the browser
// fires no copy event for it, the asynchronous API writes it, but only
// where the page may do so without a prompt.
EM_JS(void, web_write_clipboard, (const char* text), { Module.page.copyText(UTF8ToString(text)); });

// Where no paste event came with the key, the clipboard is read through
// the asynchronous API if the page may read it without a prompt; its text
// arrives as a paste event for `stamp`.
EM_JS(void, web_read_clipboard, (unsigned long stamp), { Module.page.readClipboard(stamp); });

void Take(ScreenWindow& window, OfferedPaste& offered) {
    if (offered.hasText && GatherPaste(clipboard.life, offered.text.data(), offered.text.size())) {
        FinishPaste(window, clipboard.life);
    } else {
        DropPaste(clipboard.life);
    }
    offered = OfferedPaste{};
}

}  // namespace

void HandlePaste(ScreenWindow& window, const PageEvent& event) {
    const auto stamp = static_cast<unsigned long>(event.numbers[PASTE_STAMP]);
    if (event.numbers[PASTE_OF_ITS_OWN] != 0) {
        QueuePasteKey(window, stamp);
    }
    OfferedPaste offered;
    offered.present = true;
    offered.hasText = event.numbers[PASTE_HAS_TEXT] != 0;
    offered.stamp = stamp;
    offered.text = event.text;
    if (clipboard.life.waiting && clipboard.requestStamp == stamp) {
        Take(window, offered);
        return;
    }
    clipboard.offered = std::move(offered);
}

void CheckPasteTime(long long now) {
    DropOverduePaste(clipboard.life, now);
}

void RequestClipboard(ScreenWindow& window, unsigned long stamp) {
    if (!StartPaste(window, clipboard.life, nullptr, MonotonicNow())) {
        return;
    }
    clipboard.requestStamp = stamp;
    if (clipboard.offered.present && clipboard.offered.stamp == stamp) {
        Take(window, clipboard.offered);
        return;
    }
    web_read_clipboard(stamp);
}

void WriteClipboard(ScreenWindow& /*window*/, const std::string& utf8, unsigned long /*stamp*/) {
    web_write_clipboard(utf8.c_str());
}

}  // namespace web
