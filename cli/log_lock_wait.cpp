/*
 * Builds the two callbacks of a lock wait: one tells who holds the log, the other says when to
 * give up. The stream is captured by reference and must outlive the wait.
 */
#include "cli/log_lock_wait.h"

#include "cli/console.h"
#include "common/text.h"
#include "platform/file_names.h"


LockWait LogLockWait(const std::string& logName, std::ostream& out, std::function<int()> stops)
{
    LockWait wait;
    wait.Waiting = [logName, &out](const std::optional<PortHolder>& holder) {
        const std::string file = ShownFileName(logName);
        out << (holder ? Text("cli.log.lock-wait",
                                    {{"file", file}, {"holder", holder->Name}, {"pid", holder->Pid}})
                             : Text("cli.log.lock-wait-unknown", {{"file", file}}))
                  << std::endl;
    };
    // Stop requests made earlier do not count: with 1 before, only a count of 2 or more ends the
    // wait.
    const int before = stops();
    wait.Stop = [before, stops] { return stops() > before; };
    return wait;
}
