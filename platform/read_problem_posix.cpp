/*
 * Tries a real open and turns its errno into text; O_NOCTTY keeps a terminal from becoming the
 * controlling one.
 */
#include "platform/read_problem.h"

#include "platform/system_error_text.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

std::string FileReadProblem(const std::string& fileName)
{
    const int fd = open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return SystemErrorText(errno);
    close(fd);
    return {};
}
