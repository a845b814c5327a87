#pragma once

#include "platform/port_problem.h"

#include <optional>
#include <string>
#include <vector>

// The process, other than this one, that holds the port's lock; nothing when none does or the
// system does not tell. Opens nothing.
std::optional<PortHolder> PortLockHolder(const std::string& path);

// Other processes that have the port open, each with one of its descriptors of it (-1 where the
// system does not tell).
struct PortOpener {
    PortHolder Process;
    int Descriptor = -1;
};
std::vector<PortOpener> PortOpeners(const std::string& path);
