/*
 * Starts a program with its output and errors joined in one pipe, and gathers that output until
 * the program ends or a limit passes. The constructor leaves two descriptors, the pipe's read end
 * and a pidfd, which Wait polls together so that a full pipe never blocks the program while its
 * end is awaited. Wait reaps the program and clears pid_, so a second Wait returns a default
 * result and Release only closes descriptors.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace {

[[noreturn]] void Fail(int error, const std::string& what)
{
    throw std::system_error(error, std::generic_category(), what);
}

// The pointers borrow from the strings, which must outlive the spawn call; the closing null ends
// the array.
std::vector<char*> CStrings(const std::vector<std::string>& strings)
{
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
        // EAGAIN means empty with a writer still there; a read of 0 is end of file.
        return n < 0 && errno == EAGAIN;
    }
}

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
    posix_spawnattr_setpgroup(&attributes, 0);
    std::vector<char*> argv = CStrings(args);
    std::vector<char*> envp = CStrings(environment);
    pid_t pid = -1;
    const int error = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0)
        Fail(error, "posix_spawnp " + args.at(0));
    return pid;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& args, const std::vector<std::string>& environment)
{
    int ends[2];
    // Non-blocking, since Drain reads until EAGAIN; close-on-exec, so that the program keeps only
    // the copies made by dup2.
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        Fail(errno, "pipe2");
    output_ = ends[0];
    try {
        pid_ = Spawn(args, environment, ends[1]);
    } catch (...) {
        // A constructor that throws gets no destructor call, so both ends are closed here.
        close(ends[0]);
        close(ends[1]);
        throw;
    }
    // While this copy stayed open, the pipe would never report end of file.
    close(ends[1]);
    // Its end is an event to poll for beside the output. Through syscall(): glibc 2.36's
    // <sys/pidfd.h> lacks the C linkage that C++ needs.
    exited_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    if (exited_ < 0) {
        // Saved first, as the calls in Release may overwrite errno.
        const int error = errno;
        Release();
        Fail(error, "pidfd_open");
    }
}

ChildProcess::~ChildProcess() { Release(); }

void ChildProcess::Release()
{
    if (pid_ > 0) {
        kill(-pid_, SIGKILL);
        while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }
    for (int* fd : {&output_, &exited_}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
}

void ChildProcess::Interrupt()
{
    if (pid_ > 0)
        kill(pid_, SIGINT);
}

ChildResult ChildProcess::Wait(std::chrono::milliseconds limit)
{
    ChildResult result;
    if (pid_ <= 0)
        return result;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool outputOpen = true;
    for (;;) {
        // Rounded up: 0.4 ms left polls for 1 ms instead of counting as passed.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.TimedOut = true;
            kill(-pid_, SIGKILL);
            break;
        }
        // poll skips a negative descriptor; a hung-up pipe left in would wake it at once, again
        // and again.
        pollfd entries[2] = {{exited_, POLLIN, 0}, {outputOpen ? output_ : -1, POLLIN, 0}};
        if (poll(entries, 2, static_cast<int>(left.count())) < 0 && errno != EINTR)
            Fail(errno, "poll");
        if (entries[1].revents)
            outputOpen = Drain(output_, result.Output);
        if (entries[0].revents)
            break;
    }
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    // Takes what was written between the last poll and the end.
    Drain(output_, result.Output);
    if (!result.TimedOut && WIFEXITED(status))
        result.ExitCode = WEXITSTATUS(status);
    return result;
}
