// A program of the GUI subsystem starts with no console: its help, version
// and errors reach the console it was started from, if any, and a failure
// to open the window is shown where nobody would read standard error.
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

namespace win32 {

bool StandardErrorReachesSomeone() {
    return standardErrorReached;
}

}  // namespace win32
