#pragma once

#include "cli/outcome_table.h"

#include <string>
#include <string_view>

// Colour on a terminal marks each board's end line, so that a pass and a failure are told apart
// at a glance; never where output is no terminal or NO_COLOR (non-empty) asks for none.
bool ColourWanted(bool terminal, const char* noColor);

// The board's end line, green for a finished board, red for a failed one, yellow for one that was
// cancelled or never answered; followed, for every board that did not finish, by what the
// technician does next, after the code that ended it (OutcomeCode).
std::string MarkedEndLine(const std::string& line, const OutcomeRow& outcome, std::string_view code, bool colour,
                          bool nextStep = true);
