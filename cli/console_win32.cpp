#include "cli/console.h"

#include <windows.h>

#include <atomic>

namespace {
std::atomic<int> interrupts{0};
// Raised by one while any board is past its bootloader's answer.
std::atomic<int> guards{0};

// Runs on a thread of its own that the system starts for the event.
BOOL WINAPI OnControl(DWORD event)
{
    const bool ending = event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && !ending)
        return FALSE;
    // At the quitting count it falls through to the default handler, which ends the process.
    if (++interrupts >= (guards > 0 ? 3 : 2))
        return FALSE;
    // The system ends the process as soon as this returns from a close, logoff or shutdown: held
    // here, the run finishes its board while the system's grace lasts, and its exit ends this thread.
    if (ending)
        Sleep(INFINITE);
    return TRUE;
}

// The program's texts are UTF-8; the console shows them, and gives a typed answer, as such while
// the tool runs and gets its own code pages back at exit.
class Utf8Console {
public:
    Utf8Console() : previous_(GetConsoleOutputCP()), previousInput_(GetConsoleCP())
    {
        if (previous_ != 0)
            SetConsoleOutputCP(CP_UTF8);
        if (previousInput_ != 0)
            SetConsoleCP(CP_UTF8);
    }
    ~Utf8Console()
    {
        if (previous_ != 0)
            SetConsoleOutputCP(previous_);
        if (previousInput_ != 0)
            SetConsoleCP(previousInput_);
    }

private:
    UINT previous_;
    UINT previousInput_;
};
const Utf8Console utf8Console;
}  // namespace

// Only a console has a console mode: pipes and files do not.
bool StdoutIsTerminal()
{
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

// A console shows colour once it is asked to take escape sequences (Windows 10 and later).
bool TerminalShowsColour()
{
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    return GetConsoleMode(out, &mode) != 0 && SetConsoleMode(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

// The console sends no signal when its window changes: the width is asked at every draw.
int TerminalColumns()
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info))
        return 0;
    return info.srWindow.Right - info.srWindow.Left + 1;
}

void CatchInterrupt() { SetConsoleCtrlHandler(OnControl, TRUE); }

// Windows has no SIGPIPE: a write to a pipe without a reader fails and the output is dropped.
void IgnoreLostReaders() {}

int Interrupts() { return interrupts.load(); }

void GuardPageWrites(bool guarded) { guards += guarded ? 1 : -1; }
