// The runtime over the memory window, with what a key-reading test reads
// back: each key string the program polls, as its bytes in decimal.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/screen.h"
#include "tests/support/memory_window.h"

// "255 72" for Up, "97" for a.
inline std::string DecimalBytes(const std::string& key) {
    std::string bytes;
    for (const char byte : key) {
        bytes += (bytes.empty() ? "" : " ") + std::to_string(static_cast<unsigned char>(byte));
    }
    return bytes;
}

class PolledKeysTest : public ::testing::Test {
  protected:
    void SetUp() override {
        UseMemoryWindow();
        OpenScreen(320, 240, 24);
    }

    // Every key waiting, oldest first.
    static std::vector<std::string> Polled() {
        std::vector<std::string> polled;
        for (std::string key = PollKey(); !key.empty(); key = PollKey()) {
            polled.push_back(DecimalBytes(key));
        }
        return polled;
    }
};
