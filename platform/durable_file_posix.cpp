#include "platform/durable_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

bool WriteFileDurably(const std::filesystem::path& file, const std::string& text)
{
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    size_t done = 0;
    bool ok = true;
    while (ok && done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n > 0)
            done += static_cast<size_t>(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            ok = false;
    }
    ok = ok && fsync(fd) == 0;
    return close(fd) == 0 && ok;
}

bool RenameDurably(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (rename(from.c_str(), to.c_str()) != 0)
        return false;
    // The new entry lives in the folder: without this the rename may not outlast a power cut. A
    // folder that refuses the sync has still renamed the file.
    const std::filesystem::path folder = to.has_parent_path() ? to.parent_path() : ".";
    if (const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); fd >= 0) {
        fsync(fd);
        close(fd);
    }
    return true;
}
