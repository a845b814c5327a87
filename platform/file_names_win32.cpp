#include "platform/file_names.h"

#include <windows.h>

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
