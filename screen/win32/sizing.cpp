// The window's size and place: the factor from the monitor's dots per inch,
// the frame around the client area, a move to a monitor of another density,
// and full screen over the window's monitor and back.
#include "screen/scale.h"
#include "screen/win32/win32.h"

namespace win32 {

Sizing sizing;

namespace {

// Windows 10's per-monitor calls, looked up where they may be missing.
using DpiForWindow = UINT(WINAPI*)(HWND);
using AdjustForDpi = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);

template <typename Function>
Function User32Function(const char* name) {
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    const FARPROC found = user32 == nullptr ? nullptr : GetProcAddress(user32, name);
    // Through a function type of no arguments, which stands for any.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found));
}

Area AreaOf(const RECT& rect) {
    return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

RECT MonitorOfWindow() {
    MONITORINFO info = {};
    info.cbSize = sizeof(info);
    GetMonitorInfoW(MonitorFromWindow(mainWindow.handle, MONITOR_DEFAULTTONEAREST), &info);
    return info.rcMonitor;
}

void CoverMonitor() {
    const RECT monitor = MonitorOfWindow();
    SetWindowLongPtrW(mainWindow.handle, GWL_STYLE, FULL_SCREEN_STYLE | WS_VISIBLE);
    SetWindowPos(mainWindow.handle, HWND_TOP, monitor.left, monitor.top,
                 monitor.right - monitor.left, monitor.bottom - monitor.top,
                 SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
}

// The place before, and the size of the picture at the factor of the
// monitor the window comes back to.
void ComeBack() {
    SetWindowLongPtrW(mainWindow.handle, GWL_STYLE, WINDOWED_STYLE | WS_VISIBLE);
    SetWindowPlacement(mainWindow.handle, &sizing.windowed);
    const SIZE size = WindowSizeFor(sizing.factor, sizing.dpi);
    SetWindowPos(mainWindow.handle, nullptr, 0, 0, size.cx, size.cy,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOZORDER | SWP_NOOWNERZORDER);
}

}  // namespace

SIZE WindowSizeFor(int factor, int dpi) {
    RECT frame = {0, 0, mainWindow.screen->framebuffer.width * factor,
                  mainWindow.screen->framebuffer.height * factor};
    static const auto adjustForDpi = User32Function<AdjustForDpi>("AdjustWindowRectExForDpi");
    if (adjustForDpi != nullptr) {
        adjustForDpi(&frame, WINDOWED_STYLE, FALSE, 0, static_cast<UINT>(dpi));
    } else {
        AdjustWindowRectEx(&frame, WINDOWED_STYLE, FALSE, 0);
    }
    return {frame.right - frame.left, frame.bottom - frame.top};
}

int DpiOfWindow(HWND handle) {
    static const auto dpiForWindow = User32Function<DpiForWindow>("GetDpiForWindow");
    if (dpiForWindow != nullptr) {
        const UINT dpi = dpiForWindow(handle);
        if (dpi != 0) {
            return static_cast<int>(dpi);
        }
    }
    HDC context = GetDC(handle);
    const int dpi = GetDeviceCaps(context, LOGPIXELSX);
    ReleaseDC(handle, context);
    return dpi > 0 ? dpi : USER_DEFAULT_SCREEN_DPI;
}

int FactorForDpi(const ScreenWindow& window, int dpi) {
    return window.scale > 0 ? window.scale
                            : NearestWholeScale(dpi / double{USER_DEFAULT_SCREEN_DPI});
}

// The window does full screen itself: there is no manager to ask.
void ChangeFullScreen(FullScreenEvent event) {
    const FullScreenStep step = DecideFullScreen(sizing.fullScreen, event, ManagerView{});
    sizing.fullScreen = step.next;
    if (step.recordsPlace) {
        sizing.windowed.length = sizeof(sizing.windowed);
        GetWindowPlacement(mainWindow.handle, &sizing.windowed);
    }
    switch (step.action) {
        case FullScreenAction::CoverMonitor:
            CoverMonitor();
            break;
        case FullScreenAction::LeaveOurselves:
            ComeBack();
            // Windows has moved the window by the time it returns.
            sizing.fullScreen.restoring = false;
            break;
        case FullScreenAction::UnmaximizeThenEnter:
            ShowWindow(mainWindow.handle, SW_RESTORE);
            ChangeFullScreen(FullScreenEvent::Enter);
            break;
        default:
            break;
    }
}

// The picture keeps its size in the monitor's pixels: the factor follows
// the density, the window centred where Windows suggests.
void HandleDpiChange(const ScreenWindow& window, int dpi, const RECT& suggested) {
    sizing.dpi = dpi;
    sizing.factor = FactorForDpi(window, dpi);
    if (sizing.fullScreen.fullScreen) {
        return;
    }
    const SIZE size = WindowSizeFor(sizing.factor, dpi);
    const Area place = CentredOn(AreaOf(suggested), size.cx, size.cy);
    SetWindowPos(mainWindow.handle, nullptr, place.x, place.y, place.width, place.height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace win32
