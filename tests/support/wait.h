// Waiting for the program: it answers a pass at a time, so a test polls for
// what it expects rather than sleeping for a guess.
#pragma once

#include <chrono>
#include <functional>

constexpr std::chrono::milliseconds DEFAULT_TIMEOUT{10000};

// Polls `condition` until it holds or `timeout` has passed; true if it held.
bool WaitFor(const std::function<bool()>& condition,
             std::chrono::milliseconds timeout = DEFAULT_TIMEOUT);
