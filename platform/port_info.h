#pragma once

#include "platform/port_problem.h"
#include "platform/port_url.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What the system tells about the device behind a serial device path, found without opening it.
struct PortInfo {
    bool Present = false;     // a device node (or COM name) exists at the path
    bool PseudoTerminal = false;
    std::string KernelName;   // "ttyUSB0"; empty when the system lists no such device
    std::string Description;  // the system's own description (Windows: Plug and Play name)
    bool Usb = false;
    std::string Manufacturer;
    std::string Product;
    std::string SerialNumber;
    uint16_t VendorId = 0;
    uint16_t ProductId = 0;
    std::string Driver;
    std::vector<std::string> StableNames;  // /dev/serial/by-id/... links to the same device
    std::optional<int> LatencyTimerMs;     // a USB adapter's latency timer, where it has one
    std::string LatencyTimerFile;          // where it is set
    bool SettingsInDeviceManager = false;  // Windows: a port's timings are set in its properties
    bool NetworkName = false;                // a URL: a port on a network serial server, never probed
    std::optional<NetworkPortAddress> Network;  // its address, when the URL parses
};

// What a port's URL tells, and whether it can be tried; nothing for any other name.
std::optional<PortInfo> NetworkPortInfo(const std::string& path);
std::optional<PortProblem> NetworkPortProblem(const std::string& path);

PortInfo DescribePort(const std::string& path);

// The reasons to leave a device unopened that show without opening it: nothing there, no serial
// port there, no hardware behind the node, the system console. None when it may be tried.
PortProblem ProblemBeforeOpen(const std::string& path);

// Whether this user may open the device, told without opening it (an open resets boards wired to
// the modem lines): PermissionDenied with the group that owns the node, or none.
PortProblem AccessProblem(const std::string& path);
// The group that owns a device node, by name (by number when it has none); empty when unknown.
std::string DeviceGroup(const std::string& path);

// Where the system's device tree and the stable port names are read; tests use a fake tree.
struct SystemPortRoots {
    std::string DeviceTree = "/sys";
    std::string StableNames = "/dev/serial/by-id";
};
void SetSystemPortRoots(const SystemPortRoots& roots);
const SystemPortRoots& CurrentSystemPortRoots();
