#include "platform/durable_file.h"

#include <random>
#include <system_error>

bool ReplaceFileDurably(const std::filesystem::path& target, const std::string& text)
{
    std::filesystem::path temp = target;
    temp += ".tmp" + std::to_string(std::random_device{}());
    if (WriteFileDurably(temp, text) && RenameDurably(temp, target))
        return true;
    std::error_code ec;
    std::filesystem::remove(temp, ec);
    return false;
}
