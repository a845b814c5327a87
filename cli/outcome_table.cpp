#include "cli/outcome_table.h"

#include "cli/exit_codes.h"

#include <algorithm>

namespace {
// clang-format off
constexpr OutcomeRow Rows[] = {
    // outcome                     text              log word     exit code      tally
    {DownloadOutcome::Error,     "ошибка",         "failed",    ExitFailed,    TallyColumn::Failed,
     "Плата не записана: проверьте её разъём и питание и загрузите её снова."},
    {DownloadOutcome::Finished,  "окончена",       "finished",  ExitFinished,  TallyColumn::Finished, ""},
    {DownloadOutcome::Mismatch,  "не та прошивка", "mismatch",  ExitFailed,    TallyColumn::Mismatched,
     "Плата не записана: возьмите файл прошивки для её типа и версии (они названы выше)."},
    {DownloadOutcome::Cancelled, "прервана",       "cancelled", ExitCancelled, TallyColumn::Other,
     "Плата может быть записана не полностью: загрузите её снова, прежде чем отдать."},
    {DownloadOutcome::NoAnswer,  "нет ответа",     "no-answer", ExitNoAnswer,  TallyColumn::Other,
     "Загрузчик не ответил: проверьте порт, кабель и питание платы и включите её снова."},
    {DownloadOutcome::PortLost,  "порт пропал",    "port-lost", ExitFailed,    TallyColumn::Failed,
     "Плата может быть записана не полностью: подключите адаптер снова и загрузите её заново."},
    {DownloadOutcome::Withheld,  "не загружена",   "not-loaded", ExitFailed,   TallyColumn::Failed,
     "Плата не тронута: верните журналу место или папку (он назван выше) и загрузите её снова."},
};
// clang-format on
} // namespace

std::string OutcomeCode(DownloadOutcome outcome, const char* errorCode)
{
    // A finished or cancelled board says so, whatever was shown on the way.
    if (outcome == DownloadOutcome::Finished || outcome == DownloadOutcome::Cancelled || !errorCode)
        return OutcomeRowOf(outcome).LogWord;
    return errorCode;
}

const OutcomeRow& OutcomeRowOf(DownloadOutcome outcome)
{
    const auto row = std::ranges::find(Rows, outcome, &OutcomeRow::Outcome);
    return row == std::ranges::end(Rows) ? Rows[0] : *row;
}
