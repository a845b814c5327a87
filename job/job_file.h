#pragma once

#include "common/language.h"

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

// A production line as an engineer prepared it: a `.armjob` file, section [Job] of an ini file.
struct Job {
    std::string Name;
    std::string Image;        // the program's file name, absolute
    std::string ImageSha256;  // 64 lower-case hex digits
    uint8_t Variant = 0;
    uint8_t PortType = 2;
    std::optional<double> ClockHz;  // for a variant whose rate comes from the clock, and only there
    std::vector<std::string> Ports;  // as people type them: "3", "COM3", a path, a URL
    std::string Log;                 // absolute
    std::optional<uint32_t> Count;   // boards per port
    std::optional<::Language> Language;

    bool operator==(const Job&) const = default;
};

// A job file that cannot be read or written; the message names the file, and the key when one
// is at fault.
class JobFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads and checks a job: every key there and well-formed, the variant one of the table's, the
// image a file; Image and Log relative to the job file's folder. Raises JobFileError.
Job ReadJobFile(const std::string& fileName);

// The file's text for the job, Image and Log relative to the folder of fileName where they lie
// inside it. Raises JobFileError for a value the file cannot hold as it is.
std::string JobFileText(const Job& job, const std::string& fileName);

// Writes it through a temporary file beside it, renamed over it only once whole on the disk.
void WriteJobFile(const Job& job, const std::string& fileName);

// A clock as the file keeps it: the shortest text that reads back as the same number.
std::string ClockText(double hz);

// The SHA-256 of an image as a job locks it.
std::string ImageSha256(std::span<const uint8_t> bytes);

// Nothing when the image is the one the job locks; else the message naming both hashes.
std::optional<std::string> LockedImageProblem(const std::string& imageFile, const std::string& sha256,
                                              const std::string& lockedSha256);
