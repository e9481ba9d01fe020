// A program of the GUI subsystem starts with no console: its help, version
// and errors reach the console it was started from, if any, and an error
// that ends it is shown where nobody would read standard error.
#include "screen/win32/console.h"

#include <cstdio>

#include "screen/win32/win32.h"

namespace {

bool standardErrorReached = false;

bool Reaches(DWORD stream) {
    const HANDLE handle = GetStdHandle(stream);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

}  // namespace

// Streams redirected to a file or a pipe stay where they go.
void AttachStartingConsole() {
    const bool output = Reaches(STD_OUTPUT_HANDLE);
    standardErrorReached = Reaches(STD_ERROR_HANDLE);
    if ((output && standardErrorReached) || !AttachConsole(ATTACH_PARENT_PROCESS)) {
        return;
    }
    if (!output) {
        std::freopen("CONOUT$", "w", stdout);
    }
    if (!standardErrorReached) {
        standardErrorReached = std::freopen("CONOUT$", "w", stderr) != nullptr;
    }
}

// Started from the Start menu, nobody has the program's standard error: it
// is shown in one message box instead, which the program waits on before
// it ends.
void ShowErrorWhereNobodyReads(const std::string& lines, const std::string& title) {
    if (standardErrorReached) {
        return;
    }
    const std::string text = lines.substr(0, lines.find_last_not_of('\n') + 1);
    // Before the window has its title (an error in the arguments), the
    // box is captioned with the program's name.
    const std::wstring caption = win32::Widen(title.empty() ? "Kestrum" : title);
    MessageBoxW(nullptr, win32::Widen(text).c_str(), caption.c_str(), MB_OK | MB_ICONERROR);
}
