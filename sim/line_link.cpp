#include "sim/line_link.h"

#include "common/printable_text.h"
#include "common/text.h"
#include "platform/port_holder.h"
#include "platform/system_error_text.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {
// Where the link at path leads; nothing when path is no symbolic link.
std::optional<std::string> LinkTarget(const std::string& path)
{
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return std::nullopt;
    std::string target(4096, '\0');
    const ssize_t length = readlink(path.c_str(), target.data(), target.size());
    if (length < 0)
        return std::string();
    target.resize(static_cast<std::size_t>(length));
    return target;
}
}  // namespace

std::optional<LineLink> LineLink::Make(const std::string& path, const std::string& target, std::string& problem)
{
    if (const auto old = LinkTarget(path)) {
        // A pseudo-terminal's slave lives while its master is held: the line is someone's still.
        if (const auto holders = PtyMasterHolders(*old); !holders.empty()) {
            const PortHolder& holder = holders.front();
            problem = Text("sim.link-held", {{"file", path},
                                             {"port", PrintableText(*old)},
                                             {"holder", PrintableText(holder.Name.empty() ? "?" : holder.Name)},
                                             {"pid", holder.Pid}});
            return std::nullopt;
        }
        // Only an old link is replaced, never a file of the user's.
        unlink(path.c_str());
    }
    if (symlink(target.c_str(), path.c_str()) != 0) {
        problem = Text("sim.link-failed", {{"file", path}, {"reason", SystemErrorText(errno)}});
        return std::nullopt;
    }
    return LineLink(path, target);
}

LineLink::LineLink(LineLink&& other) noexcept : path_(std::exchange(other.path_, {})), target_(std::move(other.target_)) {}

LineLink::~LineLink()
{
    // Another simulator that took the name over since keeps its link.
    if (!path_.empty() && LinkTarget(path_) == target_)
        unlink(path_.c_str());
}
