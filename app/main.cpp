/*
 * Reads the command line before starting the runtime, then runs passes endlessly.
 */
#include "calculator.h"
#include "command_line.h"
#include "screen/screen.h"

int main(int argc, char** argv) {
    ReadCommandLine(argc, argv);
    InitRuntime(argc, argv);
    StartUp();
    for (;;) {
        RunPass();
    }
}
