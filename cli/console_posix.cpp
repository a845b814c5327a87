#include "cli/console.h"

#include <csignal>
#include <unistd.h>

namespace {
volatile std::sig_atomic_t interrupts = 0;
volatile std::sig_atomic_t quittingCount = 2;

void OnInterrupt(int)
{
    interrupts = interrupts + 1;
    if (interrupts < quittingCount)
        return;
    // The default action, so that the shell sees the program ended by SIGINT.
    std::signal(SIGINT, SIG_DFL);
    std::raise(SIGINT);
}
}  // namespace

bool StdoutIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

void CatchInterrupt()
{
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
}

int Interrupts() { return interrupts; }

void GuardPageWrites(bool guarded) { quittingCount = guarded ? 3 : 2; }
