// A hook on window creation, loaded into every program of the desktop,
// that refuses the program's main window and lets every other be made, as
// a program that guards the desktop may.
#include <windows.h>

extern "C" __declspec(dllexport) LRESULT CALLBACK
    RefuseTheProgramsWindow(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND) {
        const wchar_t* name = reinterpret_cast<const CBT_CREATEWNDW*>(lParam)->lpcs->lpszClass;
        if (!IS_INTRESOURCE(name) && lstrcmpW(name, L"org.kestrum.Kestrum") == 0) {
            return 1;
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
