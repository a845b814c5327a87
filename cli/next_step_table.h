#pragma once

#include "cli/outcome_table.h"

#include <optional>
#include <string_view>

// What the technician does next after a board that did not finish: for a failure, the advice of
// the code that ended it (OutcomeCode) where the code knows the cause; else the outcome's own,
// none for a finished board.
std::optional<TextKey> NextStepOf(const OutcomeRow& outcome, std::string_view code);
