#include "pass_cadence.h"

long long NextWaitEnd(long long& passEnd, long long now, long long length) {
    if (length <= 0) {
        return now;
    }
    const long long due = passEnd + length;
    passEnd = due > now ? due : now + length;
    return passEnd;
}
