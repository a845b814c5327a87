#pragma once

#include <cstdint>
#include <optional>
#include <string>

// What makes a file one file, whatever name reaches it (a hard link, a symbolic link, another
// spelling of its path): its device and inode, or on Windows its volume and file index.
struct FileIdentity {
    uint64_t Volume = 0;
    uint64_t Index = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The identity of the file that the name reaches; nothing when it reaches none.
std::optional<FileIdentity> IdentityOf(const std::string& fileName);
