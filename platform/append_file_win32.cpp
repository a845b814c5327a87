#include "platform/append_file.h"

#include "platform/file_names.h"

#include <windows.h>

namespace {
[[noreturn]] void Fail(const std::string& fileName, DWORD error)
{
    throw AppendFileError(
        WithFileName("Не могу писать в файл %s (ошибка Windows " + std::to_string(error) + ").", fileName));
}

// Held for one record: another process's record lands wholly before or after it.
class FileLock {
public:
    explicit FileLock(HANDLE file) : file_(file) { LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &range_); }
    ~FileLock() { UnlockFileEx(file_, 0, MAXDWORD, MAXDWORD, &range_); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    HANDLE file_;
    OVERLAPPED range_{};
};
}  // namespace

AppendFile::AppendFile(const std::string& fileName) : fileName_(fileName)
{
    const HANDLE file = CreateFileW(SystemPath(fileName).wstring().c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        Fail(fileName, GetLastError());
    handle_ = file;
}

AppendFile::~AppendFile() { CloseHandle(static_cast<HANDLE>(handle_)); }

void AppendFile::Append(const std::string& header, const std::string& record)
{
    const HANDLE file = static_cast<HANDLE>(handle_);
    FileLock lock(file);
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size))
        Fail(fileName_, GetLastError());
    const std::string text = size.QuadPart == 0 ? header + record : record;
    DWORD written = 0;
    if (!WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
        written != text.size())
        Fail(fileName_, GetLastError());
    if (!FlushFileBuffers(file))
        Fail(fileName_, GetLastError());
}
