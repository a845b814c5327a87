/*
 * Runs a program in a process group of its own and gathers its output until it exits or a deadline
 * passes. RunChild makes a non-blocking pipe, Spawn starts the child on its write end, and one
 * poll loop watches both the pipe and the child's exit. Drain empties the pipe during the loop and
 * once more after the child has been reaped. Fd closes the descriptors on every way out,
 * exceptions included.
 */
#include "tests/wine/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace {

std::vector<char*> CStrings(const std::vector<std::string>& strings)
{
    // The pointers lead into the caller's strings, which must outlive the result and stay
    // unchanged. The closing null marks the end of the array for posix_spawnp.
    std::vector<char*> out;
    for (const std::string& s : strings)
        out.push_back(const_cast<char*>(s.c_str()));
    out.push_back(nullptr);
    return out;
}

// Whatever is in the pipe now, without waiting; false once the writers are gone.
bool Drain(int fd, std::string& out)
{
    char buf[4096];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) {
            out.append(buf, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // Relies on the non-blocking read end: EAGAIN means empty but still open, while 0 bytes
        // means that no writer is left.
        return n < 0 && errno == EAGAIN;
    }
}

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    // Not copyable, since two owners would close the same number twice.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return fd_; }
    void Reset(int fd = -1)
    {
        if (fd_ >= 0)
            close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& environment, int outputFd)
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outputFd, STDERR_FILENO);
    // A group of its own, so that a kill on time-out reaches whatever it started.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // 0 makes the child's pid the group number, which is why kill(-pid) reaches the whole group.
    posix_spawnattr_setpgroup(&attributes, 0);
    std::vector<char*> argv = CStrings(args);
    std::vector<char*> envp = CStrings(environment);
    pid_t pid = -1;
    const int error = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0)
        throw std::system_error(error, std::generic_category(), "posix_spawnp " + args.at(0));
    return pid;
}

}  // namespace

ChildResult RunChild(const std::vector<std::string>& args, const std::vector<std::string>& environment,
                     std::chrono::milliseconds limit)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::system_error(errno, std::generic_category(), "pipe2");
    Fd readEnd(ends[0]);
    Fd writeEnd(ends[1]);
    const pid_t pid = Spawn(args, environment, writeEnd.Get());
    // The parent's copy has to go, or the pipe would never report its end.
    writeEnd.Reset();
    // Its exit is an event to poll for beside the output. Through syscall(): glibc 2.36's
    // <sys/pidfd.h> lacks the C linkage that C++ needs.
    Fd exited(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
    if (exited.Get() < 0) {
        kill(-pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        throw std::system_error(errno, std::generic_category(), "pidfd_open");
    }

    ChildResult result;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool outputOpen = true;
    for (;;) {
        // Rounded up, so that a remaining 0.4 ms waits 1 ms and does not count as expired. A limit
        // of 0 times out on the first pass, before any poll.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.TimedOut = true;
            // The child has not been reaped yet, so its pid cannot have passed to another process.
            kill(-pid, SIGKILL);
            break;
        }
        // poll skips a descriptor of -1. A closed pipe left in the list would wake it at once on
        // every pass.
        pollfd entries[2] = {{exited.Get(), POLLIN, 0}, {outputOpen ? readEnd.Get() : -1, POLLIN, 0}};
        const int ready = poll(entries, 2, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR)
            throw std::system_error(errno, std::generic_category(), "poll");
        if (entries[1].revents)
            outputOpen = Drain(readEnd.Get(), result.Output);
        if (entries[0].revents)
            break;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Takes what was written between the last poll and the exit, without waiting for helpers that
    // still hold the pipe.
    Drain(readEnd.Get(), result.Output);
    // A child ended by a signal or by the time-out keeps -1.
    if (!result.TimedOut && WIFEXITED(status))
        result.ExitCode = WEXITSTATUS(status);
    return result;
}
