#include "cli/console.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <string_view>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {
volatile std::sig_atomic_t interrupts = 0;
// Raised by one while any board is past its bootloader's answer: a second Ctrl+C then abandons
// the writing, and only a third ends the program at once.
std::atomic<int> guards{0};
static_assert(std::atomic<int>::is_always_lock_free, "read in the signal handler");

// SIGTERM (a shutdown, systemd) and SIGHUP (the terminal closed) count as Ctrl+C: a board being
// written is finished and logged before the program ends.
constexpr int StopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Set by SIGWINCH: the width is asked again at the next draw, not at every one.
volatile std::sig_atomic_t resized = 1;

void OnResize(int) { resized = 1; }

void OnInterrupt(int signal)
{
    interrupts = interrupts + 1;
    if (interrupts < (guards > 0 ? 3 : 2))
        return;
    // The default action, so that the shell sees which signal ended the program.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}
}  // namespace

bool StdoutIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

bool TerminalShowsColour()
{
    const char* term = std::getenv("TERM");
    return term && *term && std::string_view(term) != "dumb";
}

int TerminalColumns()
{
    // One terminal for every thread that draws on it.
    static std::atomic<int> columns = 0;
    static const bool watching = [] {
        struct sigaction action {};
        action.sa_handler = OnResize;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        return sigaction(SIGWINCH, &action, nullptr) == 0;
    }();
    if (resized || !watching) {
        resized = 0;
        winsize size{};
        columns = ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
    }
    return columns;
}

void CatchInterrupt()
{
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    for (const int signal : StopSignals)
        sigaddset(&action.sa_mask, signal);
    for (const int signal : StopSignals)
        sigaction(signal, &action, nullptr);
}

void IgnoreLostReaders()
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

int Interrupts() { return interrupts; }

void GuardPageWrites(bool guarded) { guards += guarded ? 1 : -1; }
