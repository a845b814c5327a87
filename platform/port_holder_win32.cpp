#include "platform/port_holder.h"

// Windows names no holder of a serial port: an open that is refused is all it tells.
std::optional<PortHolder> PortLockHolder(const std::string&) { return std::nullopt; }

std::vector<PortHolder> PortOpeners(const std::string&) { return {}; }

std::vector<PortHolder> PtyMasterHolders(const std::string&) { return {}; }
