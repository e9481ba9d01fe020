// Starting the measured processes and reading what the kernel counts of
// them.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;

struct LaunchOptions {
    // After the program's own name.
    std::vector<std::string> arguments;
    // "NAME=value" sets a variable, "NAME" removes it; the rest is inherited.
    std::vector<std::string> environment;
    // Root hands the process to this account; nullopt keeps the caller's.
    std::optional<uid_t> uid;
    std::optional<gid_t> gid;
    // Its standard error goes nowhere: for chatter that is not ours.
    bool quiet = false;
    // Else, where not empty, its standard error goes to this file.
    std::string errorLog;
};

pid_t Launch(const std::string& path, const LaunchOptions& options = {});
// The exit status (128 + signal when killed), or nullopt if still running
// after `patience`.
std::optional<int> WaitForExit(pid_t pid, std::chrono::milliseconds patience);
void Stop(pid_t pid);

double MillisecondsSince(Clock::time_point start);

// Time on a processor, in nanoseconds, of all the process's threads; -1 once
// it is gone.
long long ProcessorNanoseconds(pid_t pid);
// What each of `pids` took of a core, in percent, over one interval of
// `seconds` that all share; for one that ended meanwhile, its status instead.
struct IdleShare {
    std::optional<double> percent;
    std::optional<int> endedWith;
};
std::vector<IdleShare> MeasureIdleShares(const std::vector<pid_t>& pids, double seconds);
// Charges each of `running` (each with a `pid`, a `name` and its
// `figures->idlePercent`) with its share of one interval of idling; one that
// ended meanwhile is told to `fail` and dropped.
template <typename Process, typename Fail>
void ChargeIdleShares(std::vector<Process>& running, double seconds, Fail fail) {
    std::vector<pid_t> pids;
    for (const Process& process : running) {
        pids.push_back(process.pid);
    }
    const std::vector<IdleShare> shares = MeasureIdleShares(pids, seconds);
    std::vector<Process> alive;
    for (size_t i = 0; i < running.size(); ++i) {
        if (shares[i].endedWith) {
            fail(running[i].name + " ended by itself while idle, status " +
                 std::to_string(*shares[i].endedWith));
            continue;
        }
        running[i].figures->idlePercent.push_back(*shares[i].percent);
        alive.push_back(running[i]);
    }
    running = alive;
}
// A number from /proc/PID/status ("VmHWM", "Threads"), -1 if absent.
long long StatusValue(pid_t pid, const std::string& key);
// The distinct shared objects the process has mapped, by path.
std::vector<std::string> MappedLibraries(pid_t pid);

// The q-quantile, interpolated between neighbours; `values` not empty.
double Quantile(std::vector<double> values, double q);
