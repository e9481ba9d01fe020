#include "screen/key_queue.h"

#include <gtest/gtest.h>

namespace {

// A key string of its own for each number below 65536, two bytes long as the
// longest key strings are.
std::string Key(int number) {
    return {static_cast<char>(number / 256), static_cast<char>(number % 256)};
}

std::string Pop(KeyQueue& queue) {
    unsigned long stamp = 0;
    return PopKey(queue, stamp);
}

TEST(KeyQueue, HandsOutKeysOldestFirst) {
    KeyQueue queue;
    EXPECT_EQ(Pop(queue), "");
    PushKey(queue, "1");
    PushKey(queue, std::string("\xFF\x48", 2));
    EXPECT_EQ(Pop(queue), "1");
    EXPECT_EQ(Pop(queue), std::string("\xFF\x48", 2));
    EXPECT_EQ(Pop(queue), "");
}

// The stamp of a key comes out with it, and a key or close request without
// one leaves none from the key before.
TEST(KeyQueue, HandsOutEachKeysStampWithIt) {
    KeyQueue queue;
    unsigned long stamp = 0;
    PushKey(queue, "\x03", 1234);
    PushKey(queue, "\x16");
    PopKey(queue, stamp);
    EXPECT_EQ(stamp, 1234u);
    PopKey(queue, stamp);
    EXPECT_EQ(stamp, 0u);
    for (int i = 0; i <= KEY_QUEUE_CAPACITY; ++i) {
        PushKey(queue, Key(i), 100 + i);
    }
    PushCloseRequest(queue);
    PopKey(queue, stamp);
    EXPECT_EQ(stamp, 0u) << "the close request carries no key's stamp";
    PopKey(queue, stamp);
    EXPECT_EQ(stamp, 101u) << "the stamp of the key dropped went with it";
}

TEST(KeyQueue, KeepsTheNewestFifteenUnderAFlood) {
    KeyQueue queue;
    for (int i = 0; i < 1000; ++i) {
        PushKey(queue, Key(i));
    }
    for (int i = 1000 - KEY_QUEUE_CAPACITY; i < 1000; ++i) {
        EXPECT_EQ(Pop(queue), Key(i));
    }
    EXPECT_EQ(Pop(queue), "");
}

TEST(KeyQueue, SixteenthKeyDropsTheOldest) {
    KeyQueue queue;
    for (int i = 1; i <= 16; ++i) {
        PushKey(queue, std::to_string(i));
    }
    EXPECT_EQ(Pop(queue), "2");
    PushKey(queue, "17");
    int left = 0;
    std::string last;
    for (std::string key = Pop(queue); !key.empty(); key = Pop(queue)) {
        last = key;
        ++left;
    }
    EXPECT_EQ(left, 15);
    EXPECT_EQ(last, "17");
}

TEST(KeyQueue, ACloseRequestComesNextHoweverManyKeysFollowIt) {
    for (const int later : {KEY_QUEUE_CAPACITY, 40}) {
        KeyQueue queue;
        PushKey(queue, "a");
        PushCloseRequest(queue);
        for (int i = 0; i < later; ++i) {
            PushKey(queue, Key(i));
        }
        EXPECT_EQ(Pop(queue), CLOSE_KEY) << later << " later keys";
        // The keys stay as a flood leaves them: the newest fifteen.
        for (int i = later - KEY_QUEUE_CAPACITY; i < later; ++i) {
            EXPECT_EQ(Pop(queue), Key(i)) << later << " later keys";
        }
        EXPECT_EQ(Pop(queue), "") << "the close request came out twice";
    }
}

}  // namespace
