// A program run by a test: its environment, its standard error and its exit
// status, with a time limit on waiting for it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

class ChildProcess {
  public:
    // What WaitForExit returns when the program had to be killed.
    static constexpr int TIMED_OUT = -1;

    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // Kills the program if it is still running.
    ~ChildProcess();

    // Runs `arguments` (the first is the program, found on PATH unless a path) in this process's
    // environment changed by `environment`: "NAME=value" sets, "NAME" alone
    // removes. Standard output and standard error both go to Output().
    // `inheritedFd`, unless -1, is passed as descriptor 3.
    // Returns false with the reason in `error`.
    bool Start(const std::vector<std::string>& arguments,
               const std::vector<std::string>& environment, std::string& error,
               int inheritedFd = -1);
    bool Running();
    // The exit status, 128 + the signal for a program killed by one, or
    // TIMED_OUT once `timeout` passed, after which the program is killed.
    int WaitForExit(std::chrono::milliseconds timeout);
    // What the program wrote on standard output and standard error.
    std::string Output() const;
    pid_t Pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
    int status_ = TIMED_OUT;
    std::string outputPath_;
};

// Whether process `pid` has a file mapped whose path holds `name`, as a
// library it loaded.
bool MapsFile(pid_t pid, const std::string& name);
