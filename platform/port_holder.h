#pragma once

#include "platform/port_problem.h"

#include <optional>
#include <string>
#include <vector>

// The process, other than this one, that holds the port's lock; nothing when none does or the
// system does not tell. Opens nothing.
std::optional<PortHolder> PortLockHolder(const std::string& path);

// Other processes that have the port open, as far as the system lets this user see them.
std::vector<PortHolder> PortOpeners(const std::string& path);

// The processes that hold the master of the pseudo-terminal at path (the program that made it);
// empty for any other device.
std::vector<PortHolder> PtyMasterHolders(const std::string& path);
