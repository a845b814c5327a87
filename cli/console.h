#pragma once

// What the command-line tool needs of the console.

// Whether standard output is a terminal, where a progress bar may redraw its line.
bool StdoutIsTerminal();
// Whether that terminal shows colour, turned on where it has to be.
bool TerminalShowsColour();
// The width of that terminal in columns, as it is now (it follows a resized window); 0 when the
// output is no terminal or the system does not tell.
int TerminalColumns();

// Ctrl+C is counted, so that a download can end through its clean-up and the port is closed.
// Once the count reaches the quitting count the program ends at once: normally the second Ctrl+C,
// once the bootloader has answered the third (the second there abandons the writing). A request
// to end from outside (SIGTERM, SIGHUP; a console closed, a logoff or a shutdown on Windows)
// counts as a Ctrl+C.
void CatchInterrupt();
int Interrupts();
// From the bootloader's answer to the end of the run, once per board being written.
void GuardPageWrites(bool guarded);

// A reader of the output that has gone (| head) must not stop a download: writes to it fail and
// are dropped instead of ending the program (SIGPIPE).
void IgnoreLostReaders();
