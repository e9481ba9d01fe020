// The floor a Win32 program reaches under the same Wine, measured beside the
// program: a 320x240 client area, one 32-bit DIB put when the window is
// painted, and a loop that waits 10 ms at a time on a high-resolution timer
// and the message queue, draining the queue after every wait. The DIB
// carries the first frame's marks (first_frame.h).
#include <windows.h>

#include "first_frame.h"

namespace {

// Not in every toolchain's headers yet.
constexpr DWORD HIGH_RESOLUTION_TIMER = 0x00000002;

uint32_t pixels[PICTURE_WIDTH * PICTURE_HEIGHT];

LRESULT CALLBACK HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(window, &paint);
            BITMAPINFO info = {};
            info.bmiHeader.biSize = sizeof info.bmiHeader;
            info.bmiHeader.biWidth = PICTURE_WIDTH;
            info.bmiHeader.biHeight = -PICTURE_HEIGHT;  // top row first
            info.bmiHeader.biPlanes = 1;
            info.bmiHeader.biBitCount = 32;
            info.bmiHeader.biCompression = BI_RGB;
            SetDIBitsToDevice(dc, 0, 0, PICTURE_WIDTH, PICTURE_HEIGHT, 0, 0, 0, PICTURE_HEIGHT,
                              pixels, &info, DIB_RGB_COLORS);
            EndPaint(window, &paint);
            return 0;
        }
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
    // 0x00RRGGBB is a 32-bit DIB's pixel.
    for (int y = 0; y < PICTURE_HEIGHT; ++y) {
        for (int x = 0; x < PICTURE_WIDTH; ++x) {
            pixels[y * PICTURE_WIDTH + x] = FirstFramePixel(x, y);
        }
    }
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = HandleMessage;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // the arrow
    windowClass.lpszClassName = L"Win32Floor";
    if (RegisterClassW(&windowClass) == 0) {
        return 1;
    }
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    RECT frame = {0, 0, PICTURE_WIDTH, PICTURE_HEIGHT};
    AdjustWindowRectEx(&frame, style, FALSE, 0);
    HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"Win32 floor", style,
                                  CW_USEDEFAULT, CW_USEDEFAULT, frame.right - frame.left,
                                  frame.bottom - frame.top, nullptr, nullptr, instance, nullptr);
    if (window == nullptr) {
        return 1;
    }
    ShowWindow(window, show);
    HANDLE timer =
        CreateWaitableTimerExW(nullptr, nullptr, HIGH_RESOLUTION_TIMER, TIMER_ALL_ACCESS);
    if (timer == nullptr) {
        timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    }
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                return 0;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        LARGE_INTEGER due;
        due.QuadPart = -100000;  // 10 ms from now, in 100 ns
        SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE);
        MsgWaitForMultipleObjectsEx(1, &timer, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
}
