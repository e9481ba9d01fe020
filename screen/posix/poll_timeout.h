// The sleep the Linux backends hand to ppoll beside their connection.
#pragma once

#include <time.h>

// The ppoll timeout that sleeps `nanoseconds`, none if that is not positive.
timespec PollTimeout(long long nanoseconds);
