#pragma once

#include <chrono>
#include <string>
#include <vector>

struct ChildResult {
    int ExitCode = -1;  // -1 unless the program ended by itself
    bool TimedOut = false;
    std::string Output;  // standard output and standard error as they came
};

// Runs a program (looked up in PATH) with this environment, standard input empty, and waits until
// it ends or the limit passes; then it is killed with its process group. Output that helpers of
// the program keep writing after it has ended is not waited for.
ChildResult RunChild(const std::vector<std::string>& args, const std::vector<std::string>& environment,
                     std::chrono::milliseconds limit);
