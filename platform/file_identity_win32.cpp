#include "platform/file_identity.h"

#include "platform/file_names.h"

#include <windows.h>

std::optional<FileIdentity> IdentityOf(const std::string& fileName)
{
    // No access asked: reading the identity must not be refused by a file that another program
    // has open, nor disturb it. Backup semantics let a folder be opened too.
    const HANDLE file = CreateFileW(SystemPath(fileName).wstring().c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(file, &info) != 0;
    CloseHandle(file);
    if (!known)
        return std::nullopt;
    return FileIdentity{info.dwVolumeSerialNumber,
                        (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}
