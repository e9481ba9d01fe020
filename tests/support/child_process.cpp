/*
 * Runs a program as a forked child whose output goes to a temporary file, and collects its exit
 * status by polling. Start forks and execs; Running reaps the child once it has exited and stores
 * the decoded status, and WaitForExit loops over Running until the deadline. A positive pid_ means
 * a child not yet reaped, so every kill and wait depends on it.
 */
#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace {

constexpr auto POLL_INTERVAL = std::chrono::milliseconds(5);

std::string NameOf(const std::string& assignment) {
    return assignment.substr(0, assignment.find('='));
}

// An inherited entry is dropped if any change names it, then the changes holding '=' are appended.
// So "LANG=C" replaces LANG, "LANG=" leaves it empty and "LANG" alone only removes it.
std::vector<std::string> ChangedEnvironment(const std::vector<std::string>& changes) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string name = NameOf(*entry);
        bool replaced = false;
        for (const std::string& change : changes) {
            replaced = replaced || NameOf(change) == name;
        }
        if (!replaced) {
            result.emplace_back(*entry);
        }
    }
    for (const std::string& change : changes) {
        if (change.find('=') != std::string::npos) {
            result.push_back(change);
        }
    }
    return result;
}

// The pointers lead into `strings`, which must outlive them unchanged; exec needs the closing
// null.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) {
        pointers.push_back(s.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// A child killed by SIGKILL (9) gives 137.
int DecodeStatus(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

ChildProcess::~ChildProcess() {
    // kill with -1 would signal every process it may reach, so the guard matters; the wait leaves
    // no zombie.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (!outputPath_.empty()) {
        unlink(outputPath_.c_str());
    }
}

bool ChildProcess::Start(const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment, std::string& error,
                         int inheritedFd) {
    char outputTemplate[] = "/tmp/kestrum-e2e-output-XXXXXX";
    // mkostemp writes the real name over the X's, so the array is the path afterwards.
    const int output = mkostemp(outputTemplate, O_CLOEXEC);
    if (output < 0) {
        error = std::string("cannot create an output file: ") + std::strerror(errno);
        return false;
    }
    outputPath_ = outputTemplate;
    // Everything the child needs is built before fork: after it, only calls
    // that are safe there.
    std::vector<std::string> argumentCopy = arguments;
    std::vector<std::string> environmentCopy = ChangedEnvironment(environment);
    std::vector<char*> argv = Pointers(argumentCopy);
    std::vector<char*> envp = Pointers(environmentCopy);
    const int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
    pid_ = fork();
    if (pid_ < 0) {
        error = std::string("fork: ") + std::strerror(errno);
        close(output);
        close(devNull);
        return false;
    }
    if (pid_ == 0) {
        dup2(devNull, 0);
        // Both descriptors share one file offset, so the two streams follow each other instead of
        // overwriting. The copies made by dup2 lose close-on-exec and survive the exec.
        dup2(output, 1);
        dup2(output, 2);
        if (inheritedFd >= 0) {
            // dup2 of a descriptor onto itself changes nothing, so close-on-exec has to be cleared
            // by hand.
            if (inheritedFd == 3) {
                fcntl(3, F_SETFD, 0);
            } else {
                dup2(inheritedFd, 3);
            }
        }
        execvpe(argv[0], argv.data(), envp.data());
        // Reached only if exec failed, which the parent sees as exit status 127, not as a failed
        // Start. _exit skips the exit handlers and stream buffers copied from the parent.
        _exit(127);
    }
    close(output);
    close(devNull);
    return true;
}

bool ChildProcess::Running() {
    if (pid_ <= 0) {
        return false;
    }
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = DecodeStatus(status);
        // Once reaped, the pid may be reused by the system, so it must not be signalled again.
        pid_ = -1;
        return false;
    }
    return true;
}

int ChildProcess::WaitForExit(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The status is checked before the deadline, so even a zero timeout collects a program that
    // has already ended.
    while (Running()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
            status_ = TIMED_OUT;
            break;
        }
        std::this_thread::sleep_for(POLL_INTERVAL);
    }
    return status_;
}

std::string ChildProcess::Output() const {
    std::ifstream file(outputPath_, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

bool MapsFile(pid_t pid, const std::string& name) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    for (std::string line; std::getline(maps, line);) {
        if (line.find(name) != std::string::npos) {
            return true;
        }
    }
    return false;
}
