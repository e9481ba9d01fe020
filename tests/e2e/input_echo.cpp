// A stand-in for the calculator on the same runtime and window: it writes
// every key string it polls ("key 255 72") and every new mouse report
// ("mouse 10 20 0 1") on standard output, a line each. It runs until killed:
// the close request is just another key string to it.
#include <cstdio>
#include <string>

#include "screen/screen.h"

int main(int argc, char** argv) {
    InitRuntime(argc, argv);
    SetWindowTitle("input echo");
    OpenScreen(320, 240, 24);
    SetTextGrid(40, 15);
    DrawLine(0, 0, 319, 239, 0x808080, LineKind::FilledBox);
    MouseReport shown = {-2, -2, -2, -2};
    for (;;) {
        SleepMs(10);
        const std::string key = PollKey();
        if (!key.empty()) {
            std::printf("key");
            for (const char byte : key) {
                std::printf(" %d", static_cast<unsigned char>(byte));
            }
            std::printf("\n");
        }
        const MouseReport mouse = PollMouse();
        if (mouse.x != shown.x || mouse.y != shown.y || mouse.wheel != shown.wheel ||
            mouse.buttons != shown.buttons) {
            std::printf("mouse %d %d %d %d\n", mouse.x, mouse.y, mouse.wheel, mouse.buttons);
            shown = mouse;
        }
        std::fflush(stdout);
    }
}
