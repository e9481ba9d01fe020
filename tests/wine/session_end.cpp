// Ends the session for the program's window as Windows does at log-off:
// WM_QUERYENDSESSION, then WM_ENDSESSION with wParam TRUE. It writes
// "answered N" with the answer to the first and "ended" once the second
// came back. With --hold-clipboard it first holds the clipboard open,
// writes "holding", and lets it go only just after the session has been
// ended, so that a copy the program makes meanwhile is still on its way;
// with --keep-session as well it only holds the clipboard as long, for a
// program ended some other way.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

// Long enough for a key pressed once "holding" was written to reach the
// program; the copy it makes waits far longer for the clipboard.
constexpr DWORD HOLD_BEFORE_END_MS = 1000;
// The session's end reaches the program first.
constexpr DWORD HOLD_AFTER_END_MS = 300;
constexpr UINT ANSWER_PATIENCE_MS = 10000;
constexpr int FIND_ATTEMPTS = 600;
constexpr DWORD FIND_RETRY_MS = 50;

DWORD WINAPI EndSession(void* window) {
    const HWND handle = static_cast<HWND>(window);
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(handle, WM_QUERYENDSESSION, 0, 0, SMTO_NORMAL, ANSWER_PATIENCE_MS, &answer);
    std::printf("answered %d\n", static_cast<int>(answer));
    std::fflush(stdout);
    // Windows ends the session for every program that agreed, whatever it
    // answered.
    SendMessageTimeoutW(handle, WM_ENDSESSION, TRUE, 0, SMTO_NORMAL, ANSWER_PATIENCE_MS, &answer);
    std::printf("ended\n");
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Lines end as the tests' other helpers end them.
    _setmode(_fileno(stdout), _O_BINARY);
    bool hold = false;
    bool end = true;
    for (int i = 1; i < argc; ++i) {
        hold = hold || std::strcmp(argv[i], "--hold-clipboard") == 0;
        end = end && std::strcmp(argv[i], "--keep-session") != 0;
    }
    if (hold) {
        if (!OpenClipboard(nullptr)) {
            std::fprintf(stderr, "session_end: cannot open the clipboard\n");
            return 1;
        }
        std::printf("holding\n");
        std::fflush(stdout);
        Sleep(HOLD_BEFORE_END_MS);
        if (!end) {
            Sleep(HOLD_AFTER_END_MS);
            CloseClipboard();
            return 0;
        }
    }
    HWND window = nullptr;
    for (int attempt = 0; window == nullptr && attempt < FIND_ATTEMPTS; ++attempt) {
        window = FindWindowW(L"org.kestrum.Kestrum", L"Oru\u2019s Kestrum");
        if (window == nullptr) {
            Sleep(FIND_RETRY_MS);
        }
    }
    if (window == nullptr) {
        std::fprintf(stderr, "session_end: no window of the program\n");
        return 1;
    }
    // The clipboard is held by this thread, so another ends the session.
    HANDLE ender = CreateThread(nullptr, 0, EndSession, window, 0, nullptr);
    if (ender == nullptr) {
        return 1;
    }
    if (hold) {
        Sleep(HOLD_AFTER_END_MS);
        CloseClipboard();
    }
    WaitForSingleObject(ender, INFINITE);
    return 0;
}
