// Whole passes of the calculator on the in-memory window, with the keys,
// mouse reports and clipboard text the input decides; every pass is checked.
#include <cstdio>
#include <cstdlib>

#include "pass_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RestartCalculator();
    const DriveResult result = DrivePasses(data, size, true);
    if (!result.broken.empty()) {
        std::fprintf(stderr, "after pass %ld: %s\n", result.passes, result.broken.c_str());
        std::abort();
    }
    return 0;
}
