#pragma once

// What the command-line tool needs of the console.

// Whether standard output is a terminal, where a progress bar may redraw its line.
bool StdoutIsTerminal();

// Ctrl+C sets the flag that Interrupted() reports, so the download ends through its clean-up and
// the port is closed; a second Ctrl+C ends the program at once.
void CatchInterrupt();
bool Interrupted();
