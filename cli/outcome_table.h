#pragma once

#include "common/text.h"
#include "link/download_outcome.h"

#include <string>
#include <string_view>
#include <optional>

// Where a board's outcome counts in the production line's tally.
enum class TallyColumn { Finished, Failed, Mismatched, Other };

// What the tool makes of one download outcome: a row each, so that a new outcome is one more row.
struct OutcomeRow {
    DownloadOutcome Outcome;
    TextKey Text;         // in the board's line
    const char* LogWord;  // in the log's outcome column, for a spreadsheet's filter: "finished"
    int ExitCode;
    TallyColumn Column;
    std::optional<TextKey> NextStep;  // what the technician does next; none when nothing is to be done
};

// The row of the outcome; an outcome without one counts as a failure.
const OutcomeRow& OutcomeRowOf(DownloadOutcome outcome);
// The row of the outcome a result names by its log word ("port-lost"), the same fallback.
const OutcomeRow& OutcomeRowOfWord(std::string_view logWord);

// Whether the word is an outcome's word in the log.
bool IsLogWord(std::string_view word);

// The outcome's code for scripts: the code of the error that ended it when one was named
// (LastErrorCode), else the outcome's own word.
std::string OutcomeCode(DownloadOutcome outcome, const char* errorCode);
