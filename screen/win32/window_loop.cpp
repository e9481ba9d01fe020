// The Win32 backend's door and hall: the window made, named and placed, the
// waits that drain its messages on a high-resolution timer, and the window
// procedure that hands each message to the room it concerns.
#include <algorithm>

#include "screen/pass_cadence.h"
#include "screen/win32/win32.h"

namespace win32 {

MainWindow mainWindow;

namespace {

constexpr wchar_t WINDOW_CLASS[] = L"org.kestrum.Kestrum";
constexpr int ICON_RESOURCE = 1;
// Not yet named by every header: a timer as precise as the hardware allows
// rather than the system's 15.6 ms tick, from Windows 10 1803 on.
constexpr DWORD HIGH_RESOLUTION_TIMER = 0x00000002;

LRESULT HandleSystemCommand(HWND handle, WPARAM command, LPARAM lParam) {
    switch (command & 0xFFF0) {
        case SC_MAXIMIZE:
            ChangeFullScreen(FullScreenEvent::Enter);
            return 0;
        // The menu's keyboard loop would hold the program's passes up.
        case SC_KEYMENU:
            return 0;
        default:
            return DefWindowProcW(handle, WM_SYSCOMMAND, command, lParam);
    }
}

LRESULT CALLBACK WindowProcedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    if (mainWindow.screen == nullptr || handle != mainWindow.handle) {
        return DefWindowProcW(handle, message, wParam, lParam);
    }
    ScreenWindow& window = *mainWindow.screen;
    if (HandlePointerMessage(window, message, wParam, lParam)) {
        return 0;
    }
    switch (message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            // Alt+F4 among them: a key like any other, which is the close
            // request's.
            HandleKeyDown(window, wParam, lParam);
            return 0;
        case WM_KEYUP:
        case WM_SYSKEYUP:
            return 0;
        case WM_CHAR:
        case WM_SYSCHAR:
            HandleCharacter(window, wParam);
            return 0;
        case WM_SYSCOMMAND:
            return HandleSystemCommand(handle, wParam, lParam);
        case WM_CLOSE:
            QueueCloseRequest(window);
            return 0;
        case WM_QUERYENDSESSION:
            QueueCloseRequest(window);
            return TRUE;
        case WM_ENDSESSION:
            // Windows ends the process once this returns, before the
            // program's next pass could read the request; it keeps nothing to
            // save, so it ends as it would on that request, a copy on its way
            // given its bound to land.
            if (wParam != FALSE) {
                EndClipboard();
                ExitProcess(0);
            }
            return 0;
        case WM_ACTIVATE:
            HandleActivation(window, LOWORD(wParam) != WA_INACTIVE);
            return 0;
        case WM_SIZE:
            if (wParam == SIZE_MAXIMIZED) {
                ChangeFullScreen(FullScreenEvent::StatesChanged);
            } else if (wParam != SIZE_MINIMIZED) {
                ResizeSurface(window, LOWORD(lParam), HIWORD(lParam));
                UpdateMouse(window);
            }
            return 0;
        case WM_DPICHANGED:
            HandleDpiChange(window, HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
            return 0;
        case WM_ERASEBKGND:
            return 1;  // the picture and its bars cover it all
        case WM_PAINT:
            Paint(window);
            return 0;
        default:
            return DefWindowProcW(handle, message, wParam, lParam);
    }
}

void HandleWaitingMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// Presents, then handles messages as they come until `deadline`, sleeping
// on the timer, the message queue and the clipboard's answers in between.
// The queue is read only after a sleep, as each read costs a call into the
// window system (under Wine, a round trip to its server), and what came
// before the sleep ends it at once. A wait with no time left reads nothing
// new: it follows the sleep that has just read the queue, as a key poll
// does. The time is read after presenting, which the timer then leaves out.
void HandleMessagesUntil(ScreenWindow& window, long long deadline) {
    for (;;) {
        Present(window);
        const long long now = MonotonicNow();
        CheckPaste(window, now);
        if (now >= deadline) {
            break;
        }
        LARGE_INTEGER due;
        due.QuadPart = -std::max((deadline - now) / 100, 1LL);  // relative, in 100 ns
        SetWaitableTimer(mainWindow.timer, &due, 0, nullptr, nullptr, FALSE);
        const HANDLE handles[] = {mainWindow.timer, PasteAnswered()};
        const DWORD count = handles[1] != nullptr ? 2 : 1;
        MsgWaitForMultipleObjectsEx(count, handles, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        HandleWaitingMessages();
    }
}

HANDLE CreatePassTimer() {
    HANDLE timer =
        CreateWaitableTimerExW(nullptr, nullptr, HIGH_RESOLUTION_TIMER, TIMER_ALL_ACCESS);
    return timer != nullptr ? timer : CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
}

// The work area of the monitor under the pointer.
RECT StartingWorkArea() {
    POINT cursor = {};
    GetCursorPos(&cursor);
    MONITORINFO info = {};
    info.cbSize = sizeof(info);
    GetMonitorInfoW(MonitorFromPoint(cursor, MONITOR_DEFAULTTOPRIMARY), &info);
    return info.rcWork;
}

bool RegisterWindowClass() {
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = WindowProcedure;
    windowClass.hInstance = mainWindow.instance;
    windowClass.hIcon = static_cast<HICON>(
        LoadImageW(mainWindow.instance, MAKEINTRESOURCEW(ICON_RESOURCE), IMAGE_ICON,
                   GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
    windowClass.hIconSm = static_cast<HICON>(
        LoadImageW(mainWindow.instance, MAKEINTRESOURCEW(ICON_RESOURCE), IMAGE_ICON,
                   GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = WINDOW_CLASS;
    return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// A call refused without a reason (a hook that vetoes the window) leaves the
// last error unset: the line then names no code rather than a stale one.
std::string LastError(const char* what) {
    const DWORD code = GetLastError();
    const std::string failed = std::string(what) + " failed";
    return code == ERROR_SUCCESS ? failed : failed + " (error " + std::to_string(code) + ")";
}

void Forget() {
    mainWindow = MainWindow();
    pointer = Pointer();
    sizing = Sizing();
}

OpenResult OpenWindow(ScreenWindow& window, std::string& error) {
    mainWindow.instance = GetModuleHandleW(nullptr);
    mainWindow.screen = &window;
    if (!RegisterWindowClass()) {
        error = LastError("registering the window class");
        return OpenResult::Failed;
    }
    mainWindow.timer = CreatePassTimer();
    if (mainWindow.timer == nullptr) {
        error = LastError("creating the timer");
        return OpenResult::Failed;
    }
    if (!CreatePicture(window.framebuffer)) {
        error = "no memory for the picture";
        return OpenResult::Failed;
    }
    // Made hidden on the monitor it will show on, so that it can be sized
    // by that monitor's density before it is seen.
    const RECT work = StartingWorkArea();
    SetLastError(ERROR_SUCCESS);
    mainWindow.handle =
        CreateWindowExW(0, WINDOW_CLASS, Widen(window.title).c_str(), WINDOWED_STYLE, work.left,
                        work.top, window.framebuffer.width, window.framebuffer.height, nullptr,
                        nullptr, mainWindow.instance, nullptr);
    if (mainWindow.handle == nullptr) {
        error = LastError("creating the window");
        return OpenResult::Failed;
    }
    sizing.dpi = DpiOfWindow(mainWindow.handle);
    sizing.factor = FactorForDpi(window, sizing.dpi);
    const SIZE size = WindowSizeFor(sizing.factor, sizing.dpi);
    const Area place = CentredOn(
        {work.left, work.top, work.right - work.left, work.bottom - work.top}, size.cx, size.cy);
    SetWindowPos(mainWindow.handle, nullptr, place.x, place.y, place.width, place.height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    RECT client = {};
    GetClientRect(mainWindow.handle, &client);
    ResizeSurface(window, client.right, client.bottom);
    ShowWindow(mainWindow.handle, SW_SHOWNORMAL);
    SetForegroundWindow(mainWindow.handle);
    return OpenResult::Opened;
}

// A copy on its way is made from the window, so it lands before the
// window goes.
void Release() {
    EndClipboard();
    if (mainWindow.handle != nullptr) {
        DestroyWindow(mainWindow.handle);
    }
    if (mainWindow.timer != nullptr) {
        CloseHandle(mainWindow.timer);
    }
    DestroyPicture();
    Forget();
}

OpenResult Open(ScreenWindow& window, OpenError& error) {
    std::string reason;
    const OpenResult result = OpenWindow(window, reason);
    if (result != OpenResult::Opened) {
        Release();
    }
    SetOpenError(error, reason);
    return result;
}

void Wait(ScreenWindow& window, int milliseconds) {
    HandleMessagesUntil(window, NextWaitEnd(mainWindow.passEnd, MonotonicNow(),
                                            std::max(milliseconds, 0) * 1000000LL));
}

// Beep blocks for the tone, or returns at once where there is no sound;
// the wait keeps its length either way.
void Sound(ScreenWindow& window, int hertz, int milliseconds) {
    const long long start = MonotonicNow();
    Beep(static_cast<DWORD>(hertz), static_cast<DWORD>(std::max(milliseconds, 0)));
    // A tone that blocked may have used up the wait, which would read no
    // message then: what came meanwhile is handled before the next tone.
    HandleWaitingMessages();
    HandleMessagesUntil(window, start + std::max(milliseconds, 0) * 1000000LL);
}

void Close(ScreenWindow& /*window*/) {
    ChangeFullScreen(FullScreenEvent::Leave);
    Release();
}

}  // namespace

std::wstring Widen(const std::string& utf8) {
    const int size = static_cast<int>(utf8.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring text(static_cast<size_t>(std::max(length, 0)), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, text.data(), length);
    return text;
}

std::string Narrow(const wchar_t* utf16, size_t length) {
    const int size = static_cast<int>(length);
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, utf16, size, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<size_t>(std::max(bytes, 0)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16, size, text.data(), bytes, nullptr, nullptr);
    return text;
}

}  // namespace win32

namespace {

const WindowBackend WIN32_BACKEND = {win32::Open,           win32::Wait,
                                     win32::Sound,          win32::RequestClipboard,
                                     win32::WriteClipboard, win32::Close};

}  // namespace

// Windows has one window system, built in.
const WindowBackend* OpenChosenBackend(ScreenWindow& window, std::string& error) {
    OpenError reason;
    if (WIN32_BACKEND.open(window, reason) == OpenResult::Opened) {
        return &WIN32_BACKEND;
    }
    error = reason.text;
    return nullptr;
}
