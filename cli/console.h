#pragma once

// What the command-line tool needs of the console.

// Whether standard output is a terminal, where a progress bar may redraw its line.
bool StdoutIsTerminal();

// Ctrl+C is counted, so that a download can end through its clean-up and the port is closed.
// Once the count reaches the quitting count the program ends at once: normally the second Ctrl+C,
// while pages are written the third (the second there abandons the writing).
void CatchInterrupt();
int Interrupts();
void GuardPageWrites(bool guarded);
