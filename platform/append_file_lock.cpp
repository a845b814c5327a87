/*
 * Polls a file lock, sleeping 50 ms between tries, until tryLock takes it, Stop gives up or a
 * callback throws.
 */
#include "platform/append_file.h"

#include "common/clock.h"
#include "common/text.h"
#include "platform/file_names.h"
#include "platform/port_holder.h"

namespace {
constexpr uint32_t LockPollMs = 50;
}  // namespace

void AwaitFileLock(const std::function<bool()>& tryLock, const std::string& fileName, const LockWait& wait)
{
    const uint32_t start = TickMs();
    bool told = false;
    while (!tryLock()) {
        // Asked only after a failed try, so a free lock is taken even if Stop would return true.
        if (wait.Stop && wait.Stop())
            throw AppendFileError(Text("platform.lock-wait-stopped", {{"file", ShownFileName(fileName)}}));
        if (!told && wait.Waiting && TicksSince(start, TickMs()) >= SilentLockWaitMs) {
            told = true;
            wait.Waiting(PortLockHolder(fileName));
        }
        SleepMs(LockPollMs);
    }
}
