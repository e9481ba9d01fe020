#include "screen/key_queue.h"

#include <gtest/gtest.h>

namespace {

TEST(KeyQueue, HandsOutKeysOldestFirst) {
    KeyQueue queue;
    EXPECT_EQ(PopKey(queue), "");
    PushKey(queue, "1");
    PushKey(queue, std::string("\xFF\x48", 2));
    EXPECT_EQ(PopKey(queue), "1");
    EXPECT_EQ(PopKey(queue), std::string("\xFF\x48", 2));
    EXPECT_EQ(PopKey(queue), "");
}

TEST(KeyQueue, KeepsTheNewestFifteenUnderAFlood) {
    KeyQueue queue;
    for (int i = 0; i < 1000; ++i) {
        PushKey(queue, std::to_string(i));
    }
    for (int i = 1000 - KEY_QUEUE_CAPACITY; i < 1000; ++i) {
        EXPECT_EQ(PopKey(queue), std::to_string(i));
    }
    EXPECT_EQ(PopKey(queue), "");
}

TEST(KeyQueue, SixteenthKeyDropsTheOldest) {
    KeyQueue queue;
    for (int i = 1; i <= 16; ++i) {
        PushKey(queue, std::to_string(i));
    }
    EXPECT_EQ(PopKey(queue), "2");
    PushKey(queue, "17");
    int left = 0;
    std::string last;
    for (std::string key = PopKey(queue); !key.empty(); key = PopKey(queue)) {
        last = key;
        ++left;
    }
    EXPECT_EQ(left, 15);
    EXPECT_EQ(last, "17");
}

}  // namespace
