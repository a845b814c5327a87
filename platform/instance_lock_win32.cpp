#include "platform/instance_lock.h"

#include "platform/process.h"

#include <windows.h>

namespace {

// 64-bit Windows keeps handles within 32 bits so that 32-bit processes can share them, so the
// mutex handle fits the guard's int slot.
int ToSlot(HANDLE handle) { return static_cast<int>(reinterpret_cast<intptr_t>(handle)); }
HANDLE FromSlot(int slot) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(slot)); }

} // namespace

// The name as the system reports it, in its own code page: no conversion that could fail on a
// Cyrillic file name.
std::string ExecutableFileName()
{
    const std::string path = ExecutablePath();
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A named mutex lives in the system's object namespace: no folder is involved.
std::string InstanceLockFolder() { return {}; }

TJustOne::TJustOne(const std::string& name, const std::string&)
{
    if (name.empty())
        return;
    HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
    if (mutex == nullptr)
        return;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return;
    }
    fd_ = ToSlot(mutex);
}

TJustOne::~TJustOne()
{
    if (fd_ >= 0)
        CloseHandle(FromSlot(fd_));
}
