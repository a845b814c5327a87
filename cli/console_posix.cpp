#include "cli/console.h"

#include <csignal>
#include <unistd.h>

namespace {
volatile std::sig_atomic_t interrupted = 0;

void OnInterrupt(int) { interrupted = 1; }
}  // namespace

bool StdoutIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

void CatchInterrupt()
{
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // One-shot: the next Ctrl+C meets the default action.
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
}

bool Interrupted() { return interrupted != 0; }
