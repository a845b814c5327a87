#pragma once

#include "link/downloads/bootloader_table.h"

#include <cstdint>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

// One port of the command line, as the user typed it: a COM number ("3", "COM3"), or a device
// path or URL that names the port itself (--device, or --port with a path).
struct PortChoice {
    std::string Given;
    int Number = 0;  // COM1..COM32; 0 for a port named by Given
    bool operator==(const PortChoice&) const = default;
};

// The command line of armloader-cli.
struct CliOptions {
    // Each a station's slot of its own, in the order given; none: the settings' port.
    std::vector<PortChoice> Ports;
    uint8_t PortType = 2;               // RS-485 with echo
    std::optional<uint32_t> WaitSeconds;
    uint8_t Variant = DefaultBootloader().Address;  // the bootloader, by its device address
    // Only where the rate comes from the clock: the device clock, and the type code to require.
    std::optional<double> ClockHz;
    std::optional<uint16_t> TypeCode;
    bool CheckType = false;
    std::string FileName;
    bool Help = false;
    bool Version = false;
    // A production line: board after board until Count boards are done or Ctrl+C while waiting.
    bool Repeat = false;
    std::optional<uint32_t> Count;
    std::optional<std::string> LogFile;  // one CSV row per board, appended
    bool ListPorts = false;
    std::optional<std::string> TraceFile;  // "-" for standard error
    // --make-rom: FileName is the compiler's output, made into the image OutFile.
    bool MakeRom = false;
    std::optional<std::string> OutFile;
    std::optional<uint8_t> McuType;
    std::optional<uint16_t> FwVersion;
    std::optional<uint32_t> BaseAddress;
    bool Info = false;      // what the image FileName holds
    bool Identify = false;  // ask the bootloader who it is, and nothing more
    bool Check = false;     // would the device take the image FileName? Nothing is written
    bool Json = false;      // standard output carries only JSON
    bool Quiet = false;     // only errors, each board's end line and the tally
    // --make-job: the job file written from the station's options and the image FileName.
    std::optional<std::string> MakeJob;
    bool Force = false;  // it may replace a file
    std::optional<std::string> JobName;
    // --job: the station the job file describes.
    std::optional<std::string> JobFile;
    // A job's image: the SHA-256 it must have whenever it is read.
    std::optional<std::string> LockedImageSha256;
    // The options given with a value, by name ("--port-type"): those a job has may only repeat it.
    std::set<std::string> GivenOptions;
};

// A command line that cannot be run; the message says why.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// With --job, only what needs no job is checked: the job's own options come through the next.
CliOptions ParseCliOptions(int argc, const char* const* argv);
// The job's options as a command line gives them, then argv's (argc 0: none), checked together.
CliOptions ParseJobCommandLine(const std::vector<std::string>& jobArguments, int argc, const char* const* argv);

// The usage and --help text before the port lines; the variants, their descriptions and the
// default come from the table.
std::string UsageText();
