// The clipboard as CF_UNICODETEXT both ways, moved on a thread of its own.
// An owner that renders late answers GetClipboardData through a message
// sent to it, which may never come back, and while that read holds the
// clipboard open no copy can be made; EmptyClipboard too sends a message to
// the owner before. So the window's thread only hands the clipboard's
// thread what to do and takes what it read, and while the window is open
// never waits on it: a copy lands once the clipboard is free, and a read
// that takes too long is left to end by itself. A copy is rendered at once,
// so it outlives the program.
#include "screen/win32/win32.h"

namespace win32 {

Clipboard clipboard;

namespace {

// Another program may hold the clipboard open for a moment.
constexpr DWORD OPEN_RETRY_MS = 5;
constexpr int OPEN_ATTEMPTS = static_cast<int>(PASTE_PATIENCE_NS / 1000000 / OPEN_RETRY_MS);

// What the two threads share, under `lock`. Made once and kept for the
// process, as a read stuck in another owner may outlive the window.
struct ClipboardWork {
    CRITICAL_SECTION lock;
    CONDITION_VARIABLE due;  // there is work, or the window is closing
    HANDLE answered;         // set once a read is over, for the waits
    HANDLE thread = nullptr;
    bool closing = false;
    bool readWanted = false;
    bool reading = false;
    bool readOver = false;  // what it found is below
    bool found = false;
    bool tooLong = false;
    std::string utf8;
    bool writeWanted = false;
    HWND owner = nullptr;  // the window the copy is made from
    std::wstring toWrite;
};
ClipboardWork* work = nullptr;

bool OpenClipboardSoon(HWND owner) {
    for (int attempt = 0; attempt < OPEN_ATTEMPTS; ++attempt) {
        if (OpenClipboard(owner)) {
            return true;
        }
        Sleep(OPEN_RETRY_MS);
    }
    return false;
}

void ReadOwnersText() {
    bool found = false;
    bool tooLong = false;
    std::string utf8;
    if (OpenClipboardSoon(nullptr)) {
        if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
            if (const auto* text = static_cast<const wchar_t*>(GlobalLock(data))) {
                const size_t limit = GlobalSize(data) / sizeof(wchar_t);
                size_t length = 0;
                while (length < limit && text[length] != L'\0') {
                    ++length;
                }
                found = true;
                // Each unit is at least one byte of UTF-8.
                tooLong = length > CLIPBOARD_TEXT_LIMIT;
                if (!tooLong) {
                    utf8 = Narrow(text, length);
                }
                GlobalUnlock(data);
            }
        }
        CloseClipboard();
    }
    EnterCriticalSection(&work->lock);
    work->reading = false;
    work->readOver = true;
    work->found = found;
    work->tooLong = tooLong;
    work->utf8 = std::move(utf8);
    LeaveCriticalSection(&work->lock);
    SetEvent(work->answered);
}

void WriteText(HWND owner, const std::wstring& text) {
    const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (data == nullptr) {
        return;
    }
    if (void* copy = GlobalLock(data)) {
        CopyMemory(copy, text.c_str(), bytes);
        GlobalUnlock(data);
    }
    if (!OpenClipboardSoon(owner)) {
        GlobalFree(data);
        return;
    }
    EmptyClipboard();
    if (SetClipboardData(CF_UNICODETEXT, data) == nullptr) {
        GlobalFree(data);
    }
    CloseClipboard();
}

// A read asked for before a copy goes first: it is of what was on offer
// when it was asked for. A copy is made even while the window closes.
DWORD WINAPI MoveClipboardText(void* /*unused*/) {
    EnterCriticalSection(&work->lock);
    for (;;) {
        if (work->readWanted && !work->closing) {
            work->readWanted = false;
            work->reading = true;
            LeaveCriticalSection(&work->lock);
            ReadOwnersText();
            EnterCriticalSection(&work->lock);
        } else if (work->writeWanted) {
            const HWND owner = work->owner;
            std::wstring text;
            text.swap(work->toWrite);
            LeaveCriticalSection(&work->lock);
            WriteText(owner, text);
            EnterCriticalSection(&work->lock);
            // A later copy may have come meanwhile.
            work->writeWanted = !work->toWrite.empty();
        } else if (work->closing) {
            break;
        } else {
            SleepConditionVariableCS(&work->due, &work->lock, INFINITE);
        }
    }
    LeaveCriticalSection(&work->lock);
    return 0;
}

// The clipboard's thread, started on the first paste or copy.
bool StartClipboardThread() {
    if (work == nullptr) {
        work = new ClipboardWork();
        InitializeCriticalSection(&work->lock);
        InitializeConditionVariable(&work->due);
        work->answered = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    }
    if (work->thread != nullptr && WaitForSingleObject(work->thread, 0) == WAIT_OBJECT_0) {
        CloseHandle(work->thread);
        work->thread = nullptr;
    }
    EnterCriticalSection(&work->lock);
    work->closing = false;
    LeaveCriticalSection(&work->lock);
    if (work->thread == nullptr && work->answered != nullptr) {
        work->thread = CreateThread(nullptr, 0, MoveClipboardText, nullptr, 0, nullptr);
    }
    return work->thread != nullptr;
}

}  // namespace

void RequestClipboard(ScreenWindow& window, unsigned long /*stamp*/) {
    bool writing = false;
    if (work != nullptr) {
        EnterCriticalSection(&work->lock);
        writing = work->writeWanted;
        LeaveCriticalSection(&work->lock);
    }
    const bool ours =
        !clipboard.copied.empty() && (writing || GetClipboardOwner() == mainWindow.handle);
    if (!StartPaste(window, clipboard.paste, ours ? &clipboard.copied : nullptr, MonotonicNow())) {
        return;
    }
    if (!StartClipboardThread()) {
        DropPaste(clipboard.paste);
        return;
    }
    EnterCriticalSection(&work->lock);
    // A read still stuck on an earlier owner reads for this paste too.
    if (!work->reading) {
        work->readWanted = true;
        WakeConditionVariable(&work->due);
    }
    LeaveCriticalSection(&work->lock);
}

HANDLE PasteAnswered() {
    return work != nullptr ? work->answered : nullptr;
}

// The text read goes to the paste under way, if one still is.
void CheckPaste(ScreenWindow& window, long long now) {
    if (work != nullptr) {
        bool over = false;
        bool found = false;
        std::string utf8;
        EnterCriticalSection(&work->lock);
        if (work->readOver) {
            over = true;
            found = work->found && !work->tooLong;
            utf8.swap(work->utf8);
            work->readOver = false;
        }
        LeaveCriticalSection(&work->lock);
        PasteInProgress& paste = clipboard.paste;
        if (over && found && GatherPaste(paste, utf8.data(), utf8.size())) {
            FinishPaste(window, paste);
        } else if (over) {
            DropPaste(paste);
        }
    }
    DropOverduePaste(clipboard.paste, now);
}

void WriteClipboard(ScreenWindow& /*window*/, const std::string& utf8, unsigned long /*stamp*/) {
    std::wstring text = Widen(utf8);
    if (text.empty() || !StartClipboardThread()) {
        return;
    }
    EnterCriticalSection(&work->lock);
    work->writeWanted = true;
    work->owner = mainWindow.handle;
    work->toWrite = std::move(text);
    WakeConditionVariable(&work->due);
    LeaveCriticalSection(&work->lock);
    clipboard.copied = utf8;
}

// A copy on its way is given the paste's bound to land; a read still stuck
// ends with the process.
void EndClipboard() {
    if (work != nullptr && work->thread != nullptr) {
        EnterCriticalSection(&work->lock);
        work->closing = true;
        const bool writing = work->writeWanted;
        WakeConditionVariable(&work->due);
        LeaveCriticalSection(&work->lock);
        WaitForSingleObject(work->thread,
                            writing ? static_cast<DWORD>(PASTE_PATIENCE_NS / 1000000) : 0);
    }
    clipboard = Clipboard();
}

}  // namespace win32
