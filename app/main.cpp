#include "calculator.h"
#include "command_line.h"
#include "screen/screen.h"
#ifdef _WIN32
#include "screen/win32/console.h"
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
    AttachStartingConsole();
#endif
    ReadCommandLine(argc, argv);
    InitRuntime(argc, argv);
    StartUp();
    for (;;) {
        RunPass();
    }
}
