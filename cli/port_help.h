#pragma once

#include <string>

// The last lines of --help before the settings file: what a COM number names on this system,
// with an example of this system.
std::string PortHelpText();
