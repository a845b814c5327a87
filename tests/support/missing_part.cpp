/*
 * Reads the environment on each call: unset or "0" means no, even "false" means yes.
 */
#include "tests/support/missing_part.h"

#include <cstdlib>
#include <string_view>

bool AllPartsRequired()
{
    const char* value = std::getenv("ARMLOADER_REQUIRE_ALL");
    return value && std::string_view(value) != "" && std::string_view(value) != "0";
}
