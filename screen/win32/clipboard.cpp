// The clipboard as CF_UNICODETEXT both ways. A copy is rendered at once, so
// it outlives the program. Another owner's text is read on a thread of its
// own: an owner that renders late answers through a message sent to it,
// which may never come back, and no wait may hang on it.
#include "screen/win32/win32.h"

namespace win32 {

Clipboard clipboard;

namespace {

// Another program may hold the clipboard open for a moment.
constexpr int OPEN_ATTEMPTS = 20;
constexpr DWORD OPEN_RETRY_MS = 5;

bool OpenClipboardSoon(HWND owner) {
    for (int attempt = 0; attempt < OPEN_ATTEMPTS; ++attempt) {
        if (OpenClipboard(owner)) {
            return true;
        }
        Sleep(OPEN_RETRY_MS);
    }
    return false;
}

// What the reader found, handed over by its end.
struct ReadText {
    bool found = false;
    bool tooLong = false;
    std::string utf8;
};
ReadText readText;

DWORD WINAPI ReadOwnersText(void* /*unused*/) {
    readText = ReadText();
    if (!OpenClipboardSoon(nullptr)) {
        return 0;
    }
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* text = static_cast<const wchar_t*>(GlobalLock(data))) {
            const size_t limit = GlobalSize(data) / sizeof(wchar_t);
            size_t length = 0;
            while (length < limit && text[length] != L'\0') {
                ++length;
            }
            readText.found = true;
            // Each unit is at least one byte of UTF-8.
            readText.tooLong = length > CLIPBOARD_TEXT_LIMIT;
            if (!readText.tooLong) {
                readText.utf8 = Narrow(text, length);
            }
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return 0;
}

// The reader's text goes to the paste under way, if one still is.
void TakeReadText(ScreenWindow& window) {
    CloseHandle(clipboard.reader);
    clipboard.reader = nullptr;
    PasteInProgress& paste = clipboard.paste;
    if (!readText.found || readText.tooLong ||
        !GatherPaste(paste, readText.utf8.data(), readText.utf8.size())) {
        DropPaste(paste);
        return;
    }
    FinishPaste(window, paste);
}

}  // namespace

void RequestClipboard(ScreenWindow& window, unsigned long /*stamp*/) {
    const bool ours = !clipboard.copied.empty() && GetClipboardOwner() == mainWindow.handle;
    if (!StartPaste(window, clipboard.paste, ours ? &clipboard.copied : nullptr, MonotonicNow())) {
        return;
    }
    // A reader still stuck on an earlier owner reads for this paste too.
    if (clipboard.reader == nullptr) {
        clipboard.reader = CreateThread(nullptr, 0, ReadOwnersText, nullptr, 0, nullptr);
        if (clipboard.reader == nullptr) {
            DropPaste(clipboard.paste);
        }
    }
}

void CheckPaste(ScreenWindow& window, long long now) {
    if (clipboard.reader != nullptr && WaitForSingleObject(clipboard.reader, 0) == WAIT_OBJECT_0) {
        TakeReadText(window);
    }
    DropOverduePaste(clipboard.paste, now);
}

void WriteClipboard(ScreenWindow& /*window*/, const std::string& utf8, unsigned long /*stamp*/) {
    const std::wstring text = Widen(utf8);
    const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (data == nullptr) {
        return;
    }
    if (void* copy = GlobalLock(data)) {
        CopyMemory(copy, text.c_str(), bytes);
        GlobalUnlock(data);
    }
    if (!OpenClipboardSoon(mainWindow.handle)) {
        GlobalFree(data);
        return;
    }
    EmptyClipboard();
    if (SetClipboardData(CF_UNICODETEXT, data) == nullptr) {
        GlobalFree(data);
    } else {
        clipboard.copied = utf8;
    }
    CloseClipboard();
}

// A reader still stuck ends with the process.
void EndClipboard() {
    if (clipboard.reader != nullptr) {
        CloseHandle(clipboard.reader);
    }
    clipboard = Clipboard();
}

}  // namespace win32
