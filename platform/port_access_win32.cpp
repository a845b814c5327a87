#include "platform/port_access.h"

// Windows lets every user open a COM port that nobody holds.
std::string PortAccessAdvice(const std::string&) { return {}; }
