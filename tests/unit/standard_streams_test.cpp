// A program started without some of its standard streams finds each closed
// one on /dev/null once the runtime is up, and the others as they were: the
// display connection never takes one of their numbers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "screen/screen.h"

namespace {

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// In a child: closes the streams `closed` lists, starts the runtime and
// ends with 0 where each closed one is on /dev/null and each other is as
// it was.
[[noreturn]] void StartWithStreamsClosed(const bool (&closed)[3]) {
    struct stat devNull = {};
    struct stat before[3] = {};
    bool fine = stat("/dev/null", &devNull) == 0;
    for (int fd = 0; fd < 3; ++fd) {
        fine = fine && (closed[fd] ? close(fd) == 0 : fstat(fd, &before[fd]) == 0);
    }
    InitRuntime(0, nullptr);
    for (int fd = 0; fd < 3; ++fd) {
        struct stat now = {};
        fine = fine && fstat(fd, &now) == 0 && SameFile(now, closed[fd] ? devNull : before[fd]);
    }
    _exit(fine ? 0 : 1);
}

TEST(InitRuntimeDeathTest, PutsEachClosedStandardStreamOnDevNull) {
    const bool cases[][3] = {
        {true, true, true},
        {false, true, false},
        {true, false, true},
    };
    for (const auto& closed : cases) {
        EXPECT_EXIT(StartWithStreamsClosed(closed), ::testing::ExitedWithCode(0), "")
            << "closed: " << closed[0] << closed[1] << closed[2];
    }
}

}  // namespace
