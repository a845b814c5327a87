#pragma once

// The last lines of --help before the settings file: what a COM number names on this system,
// with an example of this system.
extern const char* const PortHelpText;
