#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

struct ChildResult {
    int ExitCode = -1;  // -1 unless the program ended by itself
    bool TimedOut = false;
    std::string Output;  // standard output and standard error as they came
};

// A program (looked up in PATH) run with this environment and an empty standard input, in a
// process group of its own. If it is still running when the object goes, it is killed.
class ChildProcess {
public:
    ChildProcess(const std::vector<std::string>& args, const std::vector<std::string>& environment);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return pid_; }
    // SIGINT to the program, as Ctrl+C in its terminal would send.
    void Interrupt();
    // Waits until the program ends or the limit passes; then the group is killed. Output that
    // processes that the program started keep writing after it has ended is not waited for.
    ChildResult Wait(std::chrono::milliseconds limit);

private:
    // Kills the program if it still runs and closes what the object holds.
    void Release();

    pid_t pid_ = -1;
    int output_ = -1;
    int exited_ = -1;  // pidfd: readable once the program has ended
};
