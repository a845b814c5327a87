/*
 * Puts a text or a renamed file on the disk before returning, and reports failure as false.
 * Written to a temporary name and then renamed, a new file replaces the old one whole.
 */
#include "platform/durable_file.h"

#include <windows.h>

#include <algorithm>

bool WriteFileDurably(const std::filesystem::path& file, const std::string& text)
{
    // Write-through sends each write to the disk; the flush also covers the file's metadata.
    HANDLE handle = CreateFileW(file.wstring().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    size_t done = 0;
    bool ok = true;
    while (ok && done < text.size()) {
        // WriteFile counts in 32 bits, so a text longer than MAXDWORD goes out in several rounds.
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(text.size() - done, MAXDWORD));
        DWORD written = 0;
        ok = WriteFile(handle, text.data() + done, chunk, &written, nullptr) && written > 0;
        done += written;
    }
    ok = ok && FlushFileBuffers(handle);
    // CloseHandle stands first so that the handle is released even after a failed write.
    return CloseHandle(handle) && ok;
}

bool RenameDurably(const std::filesystem::path& from, const std::filesystem::path& to)
{
    return MoveFileExW(from.wstring().c_str(), to.wstring().c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}
