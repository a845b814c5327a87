#include "platform/file_names.h"

std::string WithFileName(const std::string& format, const std::string& fileName)
{
    const std::u8string name = SystemPath(fileName).u8string();
    std::string text = format;
    if (const auto at = text.find("%s"); at != std::string::npos)
        text = text.substr(0, at) + std::string(name.begin(), name.end()) + text.substr(at + 2);
    return text;
}
