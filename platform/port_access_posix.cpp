/*
 * Explains a refused serial device by checking the user's rights against the file's mode and
 * group, and names the group to join when membership would help.
 */
#include "platform/port_access.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

std::string PortAccessAdvice(const std::string& devicePath)
{
    struct stat st {};
    if (devicePath.empty() || stat(devicePath.c_str(), &st) != 0 || !S_ISCHR(st.st_mode))
        return {};
    // AT_EACCESS tests the effective user and group, the ones open() goes by. Failures other than
    // EACCES are not about rights and give no advice.
    if (faccessat(AT_FDCWD, devicePath.c_str(), R_OK | W_OK, AT_EACCESS) == 0 || errno != EACCES)
        return {};
    const group* owners = getgrgid(st.st_gid);
    // Only a group that may read and write the device is worth joining.
    const bool groupMayUse = (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
    if (!owners || st.st_gid == 0 || !groupMayUse)
        return "нет прав на это устройство.";
    const std::string name = owners->gr_name;
    return "нет прав на это устройство. Последовательные порты открывают члены группы " + name +
           ": добавьте себя в неё (sudo usermod -aG " + name + " $USER) и войдите в систему заново.";
}
