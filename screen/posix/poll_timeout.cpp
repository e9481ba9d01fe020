#include "poll_timeout.h"

timespec PollTimeout(long long nanoseconds) {
    const long long wait = nanoseconds > 0 ? nanoseconds : 0;
    return {static_cast<time_t>(wait / 1000000000LL), static_cast<long>(wait % 1000000000LL)};
}
