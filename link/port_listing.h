#pragma once

#include "platform/port_info.h"
#include "platform/port_problem.h"

#include <optional>
#include <string>
#include <vector>

// A COM number that names a present device, as the port list shows it.
struct ListedPort {
    int Number = 0;
    std::string Path;
    PortInfo Info;
    std::optional<PortHolder> Holder;  // another program holds the port
    bool NotSerial = false;            // a [Ports] path that names no serial port
    PortProblem Access;                // PermissionDenied: this user may not open it
};

// The COM numbers that name a present device, without the nodes that have no port behind them
// and without the system console; a path that names something else is listed as such, so that
// a wrong [Ports] entry shows. Opens nothing.
std::vector<ListedPort> ListPorts();

// What is behind a port, in a few words: for a USB adapter its maker, product, VID:PID, serial
// number and driver. Shown in the port list and under the port in the port-number dialog.
std::string PortDescriptionText(const PortInfo& info);

// The port's line of the list: number, path, description, the holder when there is one, and why
// this user may not open it.
std::string ListedPortText(const ListedPort& port);
