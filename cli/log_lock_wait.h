#pragma once

#include "cli/console.h"
#include "platform/append_file.h"

#include <functional>
#include <iostream>
#include <ostream>
#include <string>

// A wait for the log's lock as the tool tells it: after a moment, the log and who holds it; one
// more Ctrl+C (or SIGTERM) gives it up, and the program then ends by itself, with its message.
// stops: the requests to stop so far (Ctrl+C by default).
LockWait LogLockWait(const std::string& logName, std::ostream& out = std::cout,
                     std::function<int()> stops = Interrupts);
