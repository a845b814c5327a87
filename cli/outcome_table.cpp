/*
 * Holds one constant row for each outcome it knows and looks rows up by outcome or by log word. A
 * lookup that finds nothing returns the first row, so the Error row has to stay first. The
 * returned references point into the static table and stay valid for the whole run.
 */
#include "cli/outcome_table.h"

#include "cli/exit_codes.h"

#include <algorithm>

namespace {
// clang-format off
constexpr OutcomeRow Rows[] = {
    // outcome                   text                               log word      exit code      tally
    {DownloadOutcome::Error,     TextKey("cli.outcome.failed"),     "failed",     ExitFailed,    TallyColumn::Failed,
     TextKey("cli.next-step.failed")},
    {DownloadOutcome::Finished,  TextKey("cli.outcome.finished"),   "finished",   ExitFinished,  TallyColumn::Finished,
     std::nullopt},
    {DownloadOutcome::Mismatch,  TextKey("cli.outcome.mismatch"),   "mismatch",   ExitFailed,    TallyColumn::Mismatched,
     TextKey("cli.next-step.mismatch")},
    {DownloadOutcome::Cancelled, TextKey("cli.outcome.cancelled"),  "cancelled",  ExitCancelled, TallyColumn::Other,
     TextKey("cli.next-step.cancelled")},
    {DownloadOutcome::NoAnswer,  TextKey("cli.outcome.no-answer"),  "no-answer",  ExitNoAnswer,  TallyColumn::Other,
     TextKey("cli.next-step.no-answer")},
    {DownloadOutcome::PortLost,  TextKey("cli.outcome.port-lost"),  "port-lost",  ExitFailed,    TallyColumn::Failed,
     TextKey("cli.next-step.port-lost")},
    {DownloadOutcome::Withheld,  TextKey("cli.outcome.not-loaded"), "not-loaded", ExitFailed,    TallyColumn::Failed,
     TextKey("cli.next-step.not-loaded")},
};
// clang-format on
} // namespace

// PortLost with the code "port-busy" gives "port-busy", and with a null code "port-lost"; Finished
// gives "finished" with either.
std::string OutcomeCode(DownloadOutcome outcome, const char* errorCode)
{
    // A finished or cancelled board says so, whatever was shown on the way.
    if (outcome == DownloadOutcome::Finished || outcome == DownloadOutcome::Cancelled || !errorCode)
        return OutcomeRowOf(outcome).LogWord;
    return errorCode;
}

bool IsLogWord(std::string_view word)
{
    // The string_view makes this a comparison of characters, not of pointers. Unlike
    // OutcomeRowOfWord, an unknown word is told apart here from "failed".
    return std::ranges::find(Rows, word, &OutcomeRow::LogWord) != std::ranges::end(Rows);
}

const OutcomeRow& OutcomeRowOf(DownloadOutcome outcome)
{
    const auto row = std::ranges::find(Rows, outcome, &OutcomeRow::Outcome);
    return row == std::ranges::end(Rows) ? Rows[0] : *row;
}

const OutcomeRow& OutcomeRowOfWord(std::string_view logWord)
{
    const auto row = std::ranges::find_if(Rows, [logWord](const OutcomeRow& r) { return r.LogWord == logWord; });
    return row == std::ranges::end(Rows) ? Rows[0] : *row;
}
