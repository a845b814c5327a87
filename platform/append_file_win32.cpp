#include "platform/append_file.h"

#include "common/text.h"
#include "platform/file_identity.h"
#include "platform/file_names.h"

#include <windows.h>

#include <optional>

namespace {
[[noreturn]] void Fail(const std::string& fileName, DWORD error)
{
    throw AppendFileError(Text("platform.write-failed-windows", {{"file", ShownFileName(fileName)}, {"error", error}}));
}

// Read and write access: LockFileEx needs one of them, the row before is read for its line end,
// and a failed row is cut off again.
HANDLE OpenRecordFile(const std::string& fileName)
{
    const HANDLE file = CreateFileW(SystemPath(fileName).wstring().c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        Fail(fileName, GetLastError());
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        Fail(fileName, ERROR_INVALID_FUNCTION);
    }
    return file;
}

// Held for one record: another process's record lands wholly before or after it.
class FileLock {
public:
    FileLock(HANDLE file, const std::string& fileName, const LockWait& wait) : file_(file)
    {
        AwaitFileLock(
            [this, &fileName] {
                if (LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                               &range_))
                    return true;
                const DWORD error = GetLastError();
                if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING)
                    Fail(fileName, error);
                return false;
            },
            fileName, wait);
    }
    ~FileLock() { UnlockFileEx(file_, 0, MAXDWORD, MAXDWORD, &range_); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    HANDLE file_;
    OVERLAPPED range_{};
};

// Whether the name still leads to the open file: it may have been renamed or removed.
bool StillAtItsName(HANDLE file, const std::string& fileName)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info))
        return false;
    const FileIdentity open{info.dwVolumeSerialNumber,
                            (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    return IdentityOf(fileName) == open;
}

bool EndsInLineEnd(HANDLE file, LONGLONG size)
{
    if (size == 0)
        return true;
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(size - 1);
    at.OffsetHigh = static_cast<DWORD>((size - 1) >> 32);
    char last = 0;
    DWORD got = 0;
    return ReadFile(file, &last, 1, &got, &at) && got == 1 && last == '\n';
}

void CutBack(HANDLE file, LONGLONG size)
{
    LARGE_INTEGER at{};
    at.QuadPart = size;
    if (SetFilePointerEx(file, at, nullptr, FILE_BEGIN))
        SetEndOfFile(file);
}
}  // namespace

AppendFile::AppendFile(const std::string& fileName) : fileName_(fileName), handle_(OpenRecordFile(fileName)) {}

AppendFile::~AppendFile() { CloseHandle(static_cast<HANDLE>(handle_)); }

void AppendFile::Prove()
{
    const std::lock_guard<std::mutex> hold(lock_);
    if (!StillAtItsName(static_cast<HANDLE>(handle_), fileName_)) {
        const HANDLE reopened = OpenRecordFile(fileName_);
        CloseHandle(static_cast<HANDLE>(handle_));
        handle_ = reopened;
    }
    OVERLAPPED range{};
    if (LockFileEx(static_cast<HANDLE>(handle_), LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &range)) {
        UnlockFileEx(static_cast<HANDLE>(handle_), 0, MAXDWORD, MAXDWORD, &range);
        return;
    }
    if (const DWORD error = GetLastError(); error != ERROR_LOCK_VIOLATION)
        Fail(fileName_, error);
}

void AppendFile::Append(const std::string& header, const std::string& record, const LockWait& wait)
{
    // The lock of the file keeps other processes out, not the other slots of this one.
    const std::lock_guard<std::mutex> hold(lock_);
    // A file that was moved away or removed is left to whoever did it; the rows go on at the name,
    // into a new file with its own header. Checked under the lock, where no other station moves it.
    std::optional<FileLock> lock;
    for (int round = 0;; ++round) {
        lock.emplace(static_cast<HANDLE>(handle_), fileName_, wait);
        if (StillAtItsName(static_cast<HANDLE>(handle_), fileName_) || round == 3)
            break;
        lock.reset();
        const HANDLE reopened = OpenRecordFile(fileName_);
        CloseHandle(static_cast<HANDLE>(handle_));
        handle_ = reopened;
    }
    const HANDLE file = static_cast<HANDLE>(handle_);
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size))
        Fail(fileName_, GetLastError());
    // A row cut short by another writer would swallow this one: it gets its line end first.
    const std::string text =
        (size.QuadPart == 0 ? header : EndsInLineEnd(file, size.QuadPart) ? "" : "\r\n") + record;
    LARGE_INTEGER end{};
    end.QuadPart = size.QuadPart;
    DWORD written = 0;
    if (!SetFilePointerEx(file, end, nullptr, FILE_BEGIN) ||
        !WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
        written != text.size()) {
        const DWORD error = GetLastError();
        // No fragment is left for the next row to be glued to.
        CutBack(file, size.QuadPart);
        Fail(fileName_, error);
    }
    if (!FlushFileBuffers(file))
        Fail(fileName_, GetLastError());
}
