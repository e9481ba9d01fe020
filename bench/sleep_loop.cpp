// Sleeps 10 ms at a time until it is killed: what a program that wakes 100
// times a second and does nothing else costs, the floor for idle processor
// time measured beside it.
#include <time.h>

int main() {
    const timespec interval = {0, 10 * 1000 * 1000};
    for (;;) {
        nanosleep(&interval, nullptr);
    }
}
