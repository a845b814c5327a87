#include "app/forms/station_arguments.h"

#include "platform/file_names.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace {
constexpr std::string_view JobOption = "--job";
constexpr std::string_view JobExtension = ".armjob";

bool EndsWithJobExtension(const std::string& name)
{
    return name.size() > JobExtension.size() &&
           std::equal(JobExtension.rbegin(), JobExtension.rend(), name.rbegin(),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

std::string Absolute(const std::string& name)
{
    // An empty name stays empty: the job's reader says it names no file.
    return name.empty() ? name : SystemName(std::filesystem::absolute(SystemPath(name)));
}
} // namespace

std::optional<std::string> StationJobOf(const std::vector<std::string>& arguments)
{
    if (arguments.empty())
        return std::nullopt;
    const std::string& first = arguments.front();
    if (first == JobOption)
        return Absolute(arguments.size() > 1 ? arguments[1] : std::string());
    if (first.rfind(std::string(JobOption) + "=", 0) == 0)
        return Absolute(first.substr(JobOption.size() + 1));
    if (arguments.size() == 1 && EndsWithJobExtension(first))
        return Absolute(first);
    return std::nullopt;
}
