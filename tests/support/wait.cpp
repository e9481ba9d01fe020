/*
 * Polls a condition against a steady-clock deadline, testing it before the time, so it is tried at
 * least once even with a zero timeout.
 */
#include "wait.h"

#include <thread>

namespace {

constexpr auto POLL_INTERVAL = std::chrono::milliseconds(5);

}  // namespace

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (condition()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(POLL_INTERVAL);
    }
}
