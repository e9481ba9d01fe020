#include "pass_cadence.h"

long long NextWaitEnd(long long previousEnd, long long now, long long length) {
    const long long due = previousEnd + length;
    return due > now ? due : now + length;
}
