/*
 * Turns a kept file name into UTF-8 for display, by way of SystemPath.
 */
#include "platform/file_names.h"

std::string ShownFileName(const std::string& fileName)
{
    const std::u8string name = SystemPath(fileName).u8string();
    return std::string(name.begin(), name.end());
}
