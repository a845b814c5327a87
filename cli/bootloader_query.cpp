/*
 * Puts one question to a bootloader and gathers how it went, then turns that answer into a result
 * for scripts. The session's messages are relayed through a LastMessage for the length of the
 * call, so that the final text can be kept with the outcome.
 */
#include "cli/bootloader_query.h"

#include "cli/cli_request.h"
#include "cli/last_message.h"
#include "cli/outcome_table.h"
#include "link/port_title.h"
#include "common/messages.h"
#include "common/text.h"
#include "link/rs_link.h"

#include <chrono>

QueryAnswer QueryBootloader(TZr_RS& link, const CliOptions& options, BoardContext& board, std::size_t imageSize,
                            const AskBootloader& ask)
{
    QueryAnswer answer;
    board = {options.Variant, imageSize, &answer.Report, false, std::nullopt, nullptr};
    DownloadRequest request = RequestOf(options);
    request.Options.Report = &answer.Report;
    // The parser caps the seconds so that this product still fits 32 bits.
    if (options.WaitSeconds)
        request.Options.WaitLimitMs = *options.WaitSeconds * 1000;
    LinkSession& session = link.Session;
    ProgramMessages program;
    LastMessage last(session.Messages ? *session.Messages : program);
    const RelayedMessages relay(session, last);
    const auto start = std::chrono::steady_clock::now();
    session.ClearErrorCode();
    answer.Outcome = AwaitBootloader(link, request, ask);
    // The report is a member of this function's local answer, so the context must not keep
    // pointing at it.
    board.Report = nullptr;
    // A bootloader heard only late has been told as such.
    if (answer.Outcome == DownloadOutcome::NoAnswer && !link.LateReplyMs)
        session.ShowError(session.Text("cli.no-answer-within", {{"seconds", *options.WaitSeconds}}), "no-answer");
    // Read after the ShowError above, so that a wait that ran out leaves its own text and code in
    // the answer.
    answer.LastMessage = last.Text;
    answer.Code = OutcomeCode(answer.Outcome, session.LastErrorCode());
    answer.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    answer.Port = PortLabel(link.Port());
    return answer;
}

RunResult ResultOf(const QueryAnswer& answer)
{
    RunResult result;
    result.Outcome = OutcomeRowOf(answer.Outcome).LogWord;
    result.Code = answer.Code;
    result.ExitCode = OutcomeRowOf(answer.Outcome).ExitCode;
    result.Message = answer.LastMessage;
    result.Seconds = answer.Seconds;
    result.Port = answer.Port;
    result.McuType = answer.Report.DeviceType;
    result.Version = answer.Report.DeviceVersion;
    return result;
}
