// The runtime over the memory window, with what a key-reading test reads
// back: each key string the program polls, as its bytes in decimal.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/key_funnel.h"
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

    // Feeds one key down through the funnel as a backend does, and expects
    // the key it queues (none where `keyString` is empty) and whether it
    // switches full screen.
    static void ExpectFed(const PressedKey& press, const std::string& keyString,
                          bool togglesFullScreen, const char* name) {
        const KeyAction action = FeedKeyPress(*MemoryWindow().window, press, nullptr);
        const std::vector<std::string> expected =
            keyString.empty() ? std::vector<std::string>{} : std::vector<std::string>{keyString};
        EXPECT_EQ(Polled(), expected) << name;
        EXPECT_EQ(action == KeyAction::ToggleFullScreen, togglesFullScreen) << name;
    }
};
