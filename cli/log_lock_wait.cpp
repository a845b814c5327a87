#include "cli/log_lock_wait.h"

#include "cli/console.h"
#include "platform/file_names.h"

#include <iostream>

LockWait LogLockWait(const std::string& logName)
{
    LockWait wait;
    wait.Waiting = [logName](const std::optional<PortHolder>& holder) {
        const std::string who =
            holder ? holder->Name + " (pid " + std::to_string(holder->Pid) + ")" : "другая программа";
        std::cout << WithFileName("Жду, когда освободится журнал %s: его блокировку держит " + who +
                                      ". Ctrl+C — не ждать, строка о плате тогда не будет записана.",
                                  logName)
                  << std::endl;
    };
    const int interrupts = Interrupts();
    wait.Stop = [interrupts] { return Interrupts() > interrupts; };
    return wait;
}
