#include "cli/file_roles.h"

#include "common/messages.h"
#include "common/text.h"
#include "platform/file_identity.h"
#include "platform/file_names.h"

#include <filesystem>
#include <vector>

namespace {
struct Role {
    std::string Name;
    std::string FileName;
};
}  // namespace

bool SameFile(const std::string& a, const std::string& b)
{
    const auto first = IdentityOf(a);
    const auto second = IdentityOf(b);
    if (first && second)
        return *first == *second;
    if (first || second)
        return false;
    std::error_code error;
    const auto pathA = std::filesystem::weakly_canonical(std::filesystem::absolute(SystemPath(a)), error);
    const auto pathB = std::filesystem::weakly_canonical(std::filesystem::absolute(SystemPath(b)), error);
    return !error && pathA == pathB;
}

std::optional<std::string> SharedFileProblem(const CliOptions& options)
{
    std::vector<Role> roles{{Text("cli.roles.image"), options.FileName}};
    if (options.LogFile)
        roles.push_back({"--log", *options.LogFile});
    if (options.TraceFile && *options.TraceFile != "-")
        roles.push_back({"--trace", *options.TraceFile});
    // Each pair is compared once, and the later role is named first in the message.
    for (size_t i = 0; i < roles.size(); ++i)
        for (size_t j = i + 1; j < roles.size(); ++j)
            if (SameFile(roles[i].FileName, roles[j].FileName))
                return Text("cli.roles.same-file", {{"role", roles[j].Name},
                                                    {"other-role", roles[i].Name},
                                                    {"file", ShownFileName(roles[j].FileName)}});
    return std::nullopt;
}
