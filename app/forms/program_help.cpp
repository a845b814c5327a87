/*
 * Decides from the first argument alone whether there is text to print; an empty result means
 * there is none.
 */
#include "app/forms/program_help.h"

#include "armloader_version.h"
#include "common/text.h"

std::optional<std::string> WindowProgramHelp(const std::vector<std::string>& arguments)
{
    if (arguments.empty())
        return std::nullopt;
    if (arguments.front() == "-h" || arguments.front() == "--help")
        return Text("app.help");
    if (arguments.front() == "--version")
        return std::string("armloader " ARMLOADER_VERSION "\n");
    return std::nullopt;
}
