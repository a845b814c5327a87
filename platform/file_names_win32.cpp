#include "platform/file_names.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <climits>

// Through the wide form, which is what Windows itself keeps: the narrow side is the ANSI code
// page, as for fopen and the A functions.
std::filesystem::path SystemPath(const std::string& name)
{
    if (name.empty() || name.size() > INT_MAX)
        return {};
    const int size = static_cast<int>(name.size());
    const int n = MultiByteToWideChar(CP_ACP, 0, name.data(), size, nullptr, 0);
    if (n <= 0)
        return {};
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, name.data(), size, wide.data(), n);
    return std::filesystem::path(wide);
}

std::FILE* CreateNewFile(const std::string& name)
{
    HANDLE file = CreateFileW(SystemPath(name).wstring().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        errno = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? EEXIST
                : error == ERROR_ACCESS_DENIED                             ? EACCES
                                                                           : ENOENT;
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(file);
        return nullptr;
    }
    std::FILE* stream = _fdopen(fd, "wb");
    if (!stream)
        _close(fd);
    return stream;
}

std::filesystem::path SettingsPathOf(const std::filesystem::path& executable)
{
    std::filesystem::path settings = executable;
    settings.replace_extension(".ini");
    return settings;
}

std::string SystemName(const std::filesystem::path& path)
{
    const std::wstring wide = path.wstring();
    if (wide.empty() || wide.size() > INT_MAX)
        return {};
    const int size = static_cast<int>(wide.size());
    // Characters the code page lacks become its default character: such a name opens nothing,
    // which fopen then reports.
    const int n = WideCharToMultiByte(CP_ACP, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return {};
    std::string name(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), size, name.data(), n, nullptr, nullptr);
    return name;
}
