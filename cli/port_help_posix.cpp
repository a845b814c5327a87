/*
 * Looks up the Linux port help by its text key at each call.
 */
#include "cli/port_help.h"

#include "common/text.h"

std::string PortHelpText() { return Text("cli.help.ports-linux"); }
