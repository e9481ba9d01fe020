#include "calculator.h"
#include "screen/screen.h"

int main(int argc, char** argv) {
    InitRuntime(argc, argv);
    StartUp();
    for (;;) {
        RunPass();
    }
}
