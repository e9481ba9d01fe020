#include "process.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

extern char** environ;

namespace {

std::string ProcPath(pid_t pid, const char* name) {
    return "/proc/" + std::to_string(pid) + "/" + name;
}

// Copies this process's environment and applies the changes in order: "A=1" replaces or adds A,
// while a bare "A" removes it. For two changes of one name the later wins.
std::vector<std::string> ChangedEnvironment(const std::vector<std::string>& changes) {
    std::vector<std::string> result;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        result.emplace_back(*variable);
    }
    for (const std::string& change : changes) {
        const std::string name = change.substr(0, change.find('='));
        result.erase(std::remove_if(result.begin(), result.end(),
                                    [&](const std::string& variable) {
                                        // The "=" is part of the comparison, so a change of PATH
                                        // leaves a variable such as PATHEXT alone.
                                        return variable.compare(0, name.size() + 1, name + "=") ==
                                               0;
                                    }),
                     result.end());
        if (change.find('=') != std::string::npos) {
            result.push_back(change);
        }
    }
    return result;
}

}  // namespace

pid_t Launch(const std::string& path, const LaunchOptions& options) {
    // Built before the fork: the child only calls what is safe there.
    std::vector<std::string> environment = ChangedEnvironment(options.environment);
    // The pointers lead into the strings' own storage, so neither vector of strings may change
    // between here and execve.
    std::vector<char*> envp;
    for (std::string& variable : environment) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    // The path is both the file to run and argv[0]; execve does not search PATH.
    std::vector<std::string> words = {path};
    words.insert(words.end(), options.arguments.begin(), options.arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // The error output is redirected before the account changes, so the log is opened with the
        // caller's rights.
        if (options.quiet) {
            dup2(open("/dev/null", O_WRONLY), STDERR_FILENO);
        } else if (!options.errorLog.empty()) {
            dup2(open(options.errorLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDERR_FILENO);
        }
        // Groups go first, since after setuid the process may no longer have the right to change
        // them.
        if ((options.gid && (setgroups(0, nullptr) != 0 || setgid(*options.gid) != 0)) ||
            (options.uid && setuid(*options.uid) != 0)) {
            std::perror("cannot change account");
            _exit(127);
        }
        execve(argv[0], argv.data(), envp.data());
        std::perror(argv[0]);
        // Unlike exit, _exit does not flush the stdio buffers copied from the parent, which would
        // print their text twice. The caller sees the failure only as exit status 127.
        _exit(127);
    }
    return pid;
}

// Gives the exit status, or 128 plus the signal's number: 137 after SIGKILL, which is 9. The child
// is looked at before the clock, so even zero patience checks once. On nullopt the child has not
// been collected and still needs Stop or another wait.
std::optional<int> WaitForExit(pid_t pid, std::chrono::milliseconds patience) {
    const auto deadline = Clock::now() + patience;
    for (;;) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (Clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void Stop(pid_t pid) {
    kill(pid, SIGKILL);
    // Collects the child, which would otherwise stay a zombie; SIGKILL cannot be caught, so the
    // wait needs no limit.
    waitpid(pid, nullptr, 0);
}

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The scheduler counts the time exactly; utime and stime are sampled at
// clock ticks, which a program waking 100 times a second can meet or miss
// by chance.
long long ProcessorNanoseconds(pid_t pid) {
    std::error_code error;
    std::filesystem::directory_iterator tasks(ProcPath(pid, "task"), error);
    if (error) {
        return -1;
    }
    // Adds up the threads alive now, taking the first field of each one's schedstat. A thread that
    // ends between the listing and the reading is left out.
    long long total = 0;
    for (const auto& task : tasks) {
        std::ifstream schedstat(task.path() / "schedstat");
        long long onProcessor = 0;
        if (schedstat >> onProcessor) {
            total += onProcessor;
        }
    }
    return total;
}

long long StatusValue(pid_t pid, const std::string& key) {
    std::ifstream status(ProcPath(pid, "status"));
    for (std::string line; std::getline(status, line);) {
        if (line.compare(0, key.size() + 1, key + ":") == 0) {
            // atoll skips the blanks and stops at the unit, so "VmHWM:   10240 kB" gives 10240.
            return std::atoll(line.c_str() + key.size() + 1);
        }
    }
    return -1;
}

// A mapping's path is its sixth field; the vdso and other kernel mappings
// have a bracketed name, not a path.
std::vector<std::string> MappedLibraries(pid_t pid) {
    std::ifstream maps(ProcPath(pid, "maps"));
    std::set<std::string> libraries;
    for (std::string line; std::getline(maps, line);) {
        std::istringstream fields(line);
        std::string address, permissions, offset, device, inode, path;
        fields >> address >> permissions >> offset >> device >> inode >> path;
        const std::string name = path.substr(path.rfind('/') + 1);
        const size_t suffix = name.find(".so");
        // Accepts libm.so and libm.so.6 but not a name like x.sock, where another letter follows
        // ".so". A library is mapped in several pieces, and the set keeps it once.
        if (path.rfind('/', 0) == 0 && suffix != std::string::npos &&
            (suffix + 3 == name.size() || name[suffix + 3] == '.')) {
            libraries.insert(path);
        }
    }
    return {libraries.begin(), libraries.end()};
}

// Interpolates between the two nearest sorted values: for 10, 20, 40 and q 0.75 the place is 1.5,
// which gives 20 + 0.5 * 20 = 30. Needs at least one value and q from 0 to 1.
double Quantile(std::vector<double> values, double q) {
    std::sort(values.begin(), values.end());
    const double at = q * static_cast<double>(values.size() - 1);
    const auto below = static_cast<size_t>(at);
    // At q 1 the place is the last value, which has no neighbour above.
    const size_t above = std::min(below + 1, values.size() - 1);
    return values[below] + (at - static_cast<double>(below)) * (values[above] - values[below]);
}

std::vector<IdleShare> MeasureIdleShares(const std::vector<pid_t>& pids, double seconds) {
    std::vector<long long> before;
    for (const pid_t pid : pids) {
        before.push_back(ProcessorNanoseconds(pid));
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    std::vector<IdleShare> shares;
    for (size_t i = 0; i < pids.size(); ++i) {
        const long long after = ProcessorNanoseconds(pids[i]);
        IdleShare share;
        share.endedWith = WaitForExit(pids[i], std::chrono::milliseconds(0));
        if (!share.endedWith) {
            share.percent = 100.0 * static_cast<double>(after - before[i]) / 1e9 / seconds;
        }
        shares.push_back(share);
    }
    return shares;
}
