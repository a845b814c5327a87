/*
 * Takes a file's identity from stat, which follows symbolic links: link and target compare equal.
 */
#include "platform/file_identity.h"

#include <sys/stat.h>

std::optional<FileIdentity> IdentityOf(const std::string& fileName)
{
    struct stat st {};
    if (stat(fileName.c_str(), &st) != 0)
        return std::nullopt;
    return FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}
