// A long run of random input: a million passes on one calculator, every pass
// checked, and the heap as large at the end as after the first ten thousand.
// Meant for the sanitizer build, where a leak or a stray write would also
// stop it.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdint>
#include <random>
#include <vector>

#include "pass_driver.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KESTRUM_ADDRESS_SANITIZER 1
#endif
#elif defined(__SANITIZE_ADDRESS__)
#define KESTRUM_ADDRESS_SANITIZER 1
#endif
#ifdef KESTRUM_ADDRESS_SANITIZER
// From the sanitizer runtime; not every compiler ships its header.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

constexpr long WARM_UP_PASSES = 10000;
constexpr long TOTAL_PASSES = 1000000;
constexpr size_t CHUNK_BYTES = 256;
// Every 64th chunk also compares the fixed parts of the panel on every pass;
// doing it always would make the run many times longer.
constexpr long PICTURE_CHECK_EVERY = 64;
// Room for a string that first grows late in the run; a leak of even one
// byte a pass would be hundreds of times more.
constexpr size_t HEAP_ALLOWANCE = 4096;

size_t HeapBytesInUse() {
#ifdef KESTRUM_ADDRESS_SANITIZER
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

class Soak : public ::testing::Test {
  protected:
    void SetUp() override { RestartCalculator(); }

    // Feeds chunks of random bytes until `target` passes have run in all.
    void RunUntil(long target) {
        std::vector<uint8_t> chunk(CHUNK_BYTES);
        while (passes_ < target) {
            for (uint8_t& byte : chunk) {
                byte = static_cast<uint8_t>(random_());
            }
            const bool checkPicture = chunks_++ % PICTURE_CHECK_EVERY == 0;
            const DriveResult result = DrivePasses(chunk.data(), chunk.size(), checkPicture);
            ASSERT_EQ(result.broken, "") << "after pass " << passes_ + result.passes;
            passes_ += result.passes;
        }
    }

  private:
    std::mt19937 random_{6};
    long passes_ = 0;
    long chunks_ = 0;
};

TEST_F(Soak, AMillionRandomPassesKeepEveryInvariantAndTheHeapFlat) {
    RunUntil(WARM_UP_PASSES);
    const size_t warmedUp = HeapBytesInUse();
    RunUntil(TOTAL_PASSES);
    EXPECT_LE(HeapBytesInUse(), warmedUp + HEAP_ALLOWANCE);
}

}  // namespace
