#pragma once

#include "tests/support/case_budget.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

struct CliResult {
    int ExitCode = -1;  // -1 when the program did not exit by itself
    std::string Out;
    std::string Err;
};

// armloader-cli (or a link to it) as a child process, its output caught in files of the folder.
class CliProcess {
public:
    // outFd, errFd: a descriptor for the child's standard output or error in place of its file.
    // The waits end with what the case has left of its time-out.
    CliProcess(const std::filesystem::path& program, const std::vector<std::string>& args, const TempFolder& folder,
               const CaseBudget& budget, int outFd = -1, int errFd = -1)
        : out_(folder / "out.txt"), err_(folder / "err.txt"), budget_(budget)
    {
        // Everything the child needs is made before fork: bootsim's thread runs in this process.
        std::vector<std::string> all = {program.string()};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const std::string out = out_.string();
        const std::string err = err_.string();
        pid_ = fork();
        if (pid_ == 0) {
            const int in = open("/dev/null", O_RDONLY);
            const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (in < 0 || o < 0 || e < 0 || dup2(in, 0) < 0 || dup2(outFd >= 0 ? outFd : o, 1) < 0 ||
                dup2(errFd >= 0 ? errFd : e, 2) < 0)
                _exit(127);
            execv(argv[0], argv.data());
            _exit(127);
        }
        if (pid_ < 0)
            ADD_FAILURE() << "cannot start " << program;
    }

    // A test that stops early leaves no program running behind it.
    ~CliProcess()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    pid_t Pid() const { return pid_; }
    void Interrupt() const { kill(pid_, SIGINT); }
    void Signal(int signal) const { kill(pid_, signal); }

    // Waits until the program has printed the text on its standard output.
    bool WaitForOutput(const std::string& text) const
    {
        const auto deadline = std::chrono::steady_clock::now() + budget_.Left();
        // The file appears once the child has started.
        while (!std::filesystem::exists(out_) || ReadFileBytes(out_).find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    CliResult Wait()
    {
        if (pid_ < 0)
            return {};
        auto exited = std::async(std::launch::async, [pid = pid_] {
            int status = 0;
            waitpid(pid, &status, 0);
            return status;
        });
        if (exited.wait_for(budget_.Left()) != std::future_status::ready) {
            ADD_FAILURE() << "armloader-cli still runs after the limit";
            kill(pid_, SIGKILL);
        }
        const int status = exited.get();
        pid_ = -1;
        CliResult result;
        if (WIFEXITED(status))
            result.ExitCode = WEXITSTATUS(status);
        result.Out = ReadFileBytes(out_);
        result.Err = ReadFileBytes(err_);
        return result;
    }

private:
    std::filesystem::path out_;
    std::filesystem::path err_;
    const CaseBudget& budget_;
    pid_t pid_ = -1;
};

