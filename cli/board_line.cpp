/*
 * Builds a board's end line as the technician sees it, coloured by the tally column of its outcome
 * and followed, where the outcome has one, by advice on the next step.
 */
#include "cli/board_line.h"

#include "cli/next_step_table.h"

namespace {
const char* ColourOf(TallyColumn column)
{
    switch (column) {
    case TallyColumn::Finished: return "\x1b[1;32m";
    case TallyColumn::Other: return "\x1b[1;33m";
    case TallyColumn::Failed:
    case TallyColumn::Mismatched: break;
    }
    return "\x1b[1;31m";
}
}  // namespace

bool ColourWanted(bool terminal, const char* noColor) { return terminal && (!noColor || !*noColor); }

std::string MarkedEndLine(const std::string& line, const OutcomeRow& outcome, std::string_view code, bool colour,
                          bool nextStep)
{
    std::string marked = colour ? ColourOf(outcome.Column) + line + "\x1b[0m" : line;
    // The colour is reset before the line break, so the advice stands in the terminal's own
    // colour.
    if (const auto advice = NextStepOf(outcome, code); nextStep && advice) {
        marked += '\n';
        marked += Text(*advice);
    }
    return marked;
}
