#include "platform/file_names.h"

std::string ShownFileName(const std::string& fileName)
{
    const std::u8string name = SystemPath(fileName).u8string();
    return std::string(name.begin(), name.end());
}

std::string WithFileName(const std::string& format, const std::string& fileName)
{
    std::string text = format;
    if (const auto at = text.find("%s"); at != std::string::npos)
        text = text.substr(0, at) + ShownFileName(fileName) + text.substr(at + 2);
    return text;
}
