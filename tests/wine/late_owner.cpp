// A Windows program owning the clipboard with text it promises to render
// when asked, and which, asked, never answers: it writes "owner" once the
// clipboard is its own and "asked" when its text is asked for, then hangs.
// It runs until killed.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

namespace {

LRESULT CALLBACK HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_RENDERFORMAT) {
        std::printf("asked\n");
        std::fflush(stdout);
        Sleep(INFINITE);
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int main() {
    // Lines end as the tests' owners on X end them.
    _setmode(_fileno(stdout), _O_BINARY);
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = HandleMessage;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"late_owner";
    RegisterClassW(&windowClass);
    HWND window = CreateWindowW(L"late_owner", L"late owner", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                windowClass.hInstance, nullptr);
    if (window == nullptr || !OpenClipboard(window)) {
        std::fprintf(stderr, "late_owner: cannot open the clipboard\n");
        return 1;
    }
    EmptyClipboard();
    SetClipboardData(CF_UNICODETEXT, nullptr);
    CloseClipboard();
    std::printf("owner\n");
    std::fflush(stdout);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        DispatchMessageW(&message);
    }
    return 0;
}
