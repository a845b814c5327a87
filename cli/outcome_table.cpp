#include "cli/outcome_table.h"

#include "cli/exit_codes.h"

#include <algorithm>

namespace {
// clang-format off
constexpr OutcomeRow Rows[] = {
    // outcome                     text              log word     exit code      tally
    {DownloadOutcome::Error,     "ошибка",         "failed",    ExitFailed,    TallyColumn::Failed},
    {DownloadOutcome::Finished,  "окончена",       "finished",  ExitFinished,  TallyColumn::Finished},
    {DownloadOutcome::Mismatch,  "не та прошивка", "mismatch",  ExitFailed,    TallyColumn::Mismatched},
    {DownloadOutcome::Cancelled, "прервана",       "cancelled", ExitCancelled, TallyColumn::Other},
    {DownloadOutcome::NoAnswer,  "нет ответа",     "no-answer", ExitNoAnswer,  TallyColumn::Other},
    {DownloadOutcome::PortLost,  "порт пропал",    "port-lost", ExitFailed,    TallyColumn::Failed},
    {DownloadOutcome::Withheld,  "не загружена",   "not-loaded", ExitFailed,   TallyColumn::Failed},
};
// clang-format on
} // namespace

const OutcomeRow& OutcomeRowOf(DownloadOutcome outcome)
{
    const auto row = std::ranges::find(Rows, outcome, &OutcomeRow::Outcome);
    return row == std::ranges::end(Rows) ? Rows[0] : *row;
}
