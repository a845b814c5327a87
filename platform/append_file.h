#pragma once

#include <stdexcept>
#include <string>

// A file that must not fail silently: the message names the file and the reason.
class AppendFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A record file that several processes append to at once, such as one log shared by the stations
// of a production line. Each record goes in with one write under an exclusive lock, so records
// never interleave, and is flushed to the disk before Append returns, so a power cut loses no
// record that was reported written.
class AppendFile {
public:
    // Opens the file for appending, creating it when missing; raises AppendFileError.
    explicit AppendFile(const std::string& fileName);
    ~AppendFile();
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    // Appends the record, preceded by header when the file is still empty; raises AppendFileError.
    void Append(const std::string& header, const std::string& record);

private:
    std::string fileName_;
    void* handle_;  // the system's file handle or descriptor
};
