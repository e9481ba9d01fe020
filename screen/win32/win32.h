// What the rooms of the Win32 backend share: the window and each room's
// state. Everything runs on the program's thread, in the runtime's waits,
// except the clipboard's own thread (clipboard.cpp), which shares nothing
// here.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdint>
#include <string>

#include "screen/backend.h"
#include "screen/full_screen.h"
#include "screen/paste.h"
#include "screen/placement.h"

namespace win32 {

// The window's frame while it is a window, and without one in full screen.
constexpr DWORD WINDOWED_STYLE =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr DWORD FULL_SCREEN_STYLE = WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX;

struct MainWindow {
    HINSTANCE instance = nullptr;
    HWND handle = nullptr;
    ScreenWindow* screen = nullptr;  // the runtime's, from open to close
    HANDLE timer = nullptr;          // the waits' clock
    long long passEnd = 0;           // when the last pass's wait was due to end
};

struct Presentation {
    HDC memory = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previousBitmap = nullptr;
    // The picture as last presented, at factor 1, top row first: what a
    // change is compared with and what WM_PAINT repaints from.
    uint32_t* shown = nullptr;
    int surfaceWidth = 0;
    int surfaceHeight = 0;
    Placement placement;
    bool stale = true;  // the next present puts the whole picture and the bars
};

struct Pointer {
    bool active = false;  // the window has the keyboard focus
    bool inside = false;
    bool tracking = false;  // asked to hear when the pointer leaves
    int x = 0;
    int y = 0;
    int buttons = 0;
    int wheel = 0;
    int wheelRemainder = 0;  // of a notch, as precise wheels send them
};

struct Sizing {
    int dpi = USER_DEFAULT_SCREEN_DPI;
    int factor = 1;  // picture pixels to window pixels, while a window
    FullScreenState fullScreen;
    WINDOWPLACEMENT windowed = {};  // to come back to from full screen
};

struct Clipboard {
    std::string copied;  // UTF-8, while the clipboard is ours or on its way to be
    PasteInProgress paste;
};

extern MainWindow mainWindow;
extern Presentation presentation;
extern Pointer pointer;
extern Sizing sizing;
extern Clipboard clipboard;

// UTF-8 to UTF-16 and back; text that is not valid comes out replaced.
std::wstring Widen(const std::string& utf8);
std::string Narrow(const wchar_t* utf16, size_t length);

// presentation.cpp
bool CreatePicture(const Raster& framebuffer);
void DestroyPicture();
// The client area is now width by height: the picture placed anew.
void ResizeSurface(const ScreenWindow& window, int width, int height);
void Present(ScreenWindow& window);
void Paint(const ScreenWindow& window);

// keys.cpp
void HandleKeyDown(ScreenWindow& window, WPARAM virtualKey, LPARAM flags);
void HandleCharacter(ScreenWindow& window, WPARAM unit);

// pointer.cpp; true where the message was the pointer's.
bool HandlePointerMessage(ScreenWindow& window, UINT message, WPARAM wParam, LPARAM lParam);
void HandleActivation(ScreenWindow& window, bool active);
void UpdateMouse(ScreenWindow& window, int pressed = 0);

// sizing.cpp
// The window's frame around a client area of the picture at `factor`.
SIZE WindowSizeFor(int factor, int dpi);
int DpiOfWindow(HWND handle);
int FactorForDpi(const ScreenWindow& window, int dpi);
void ChangeFullScreen(FullScreenEvent event);
void HandleDpiChange(const ScreenWindow& window, int dpi, const RECT& suggested);

// clipboard.cpp
void RequestClipboard(ScreenWindow& window, unsigned long stamp);
void WriteClipboard(ScreenWindow& window, const std::string& utf8, unsigned long stamp);
// Set once the clipboard's thread has read another owner's text; null
// before the first paste.
HANDLE PasteAnswered();
// Takes a read that ended, drops one that took too long.
void CheckPaste(ScreenWindow& window, long long now);
void EndClipboard();

}  // namespace win32
