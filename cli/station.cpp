#include "cli/station.h"

#include "cli/board_line.h"
#include "cli/board_journal.h"
#include "cli/cli_request.h"
#include "cli/console.h"
#include "cli/exit_codes.h"
#include "common/hex_text.h"
#include "cli/image_check.h"
#include "cli/last_message.h"
#include "cli/log_lock_wait.h"
#include "cli/mismatch_details.h"
#include "cli/page_times.h"
#include "common/clock.h"
#include "cli/outcome_table.h"
#include "link/port_title.h"
#include "cli/port_report.h"
#include "cli/terminal_progress.h"
#include "common/messages.h"
#include "common/sha256.h"
#include "common/text.h"
#include "link/bootloader_commands.h"
#include "link/downloads/download_steps.h"
#include "link/rs_link.h"
#include "platform/append_file.h"
#include "platform/file_names.h"
#include "platform/local_time.h"
#include "platform/locked_note.h"

#include <chrono>
#include <cstdio>
#include <utility>

namespace {
// Pause between the Identify rounds that wait for the loaded board to go.
constexpr uint32_t SilencePollPause = 300;
// How often a station whose adapter has gone tries to open its port again.
constexpr uint32_t AdapterPollMs = 1000;
constexpr uint32_t InterruptPollMs = 50;
// How long a changed image must keep its size and time before it is read again.
constexpr uint32_t SteadyImageMs = 1000;

std::optional<FileStamp> StampOf(const std::string& fileName)
{
    std::error_code sizeError, timeError;
    const auto path = SystemPath(fileName);
    const auto size = std::filesystem::file_size(path, sizeError);
    const auto time = std::filesystem::last_write_time(path, timeError);
    if (sizeError || timeError)
        return std::nullopt;
    return FileStamp{size, time};
}

// "Плата 3: тип 1, версия 0x0100, окончена, 16 стр., 12.5 с."
std::string PlainBoardLine(uint32_t ordinal, const BoardResult& result)
{
    const DownloadReport& report = result.Report;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", result.Seconds);
    const std::string type = report.DeviceType ? std::to_string(*report.DeviceType) : "";
    const std::string version = report.DeviceVersion ? VersionText(*report.DeviceVersion) : "";
    const TextKey line = report.DeviceType && report.DeviceVersion ? TextKey("cli.board.line-type-version")
                         : report.DeviceType                       ? TextKey("cli.board.line-type")
                         : report.DeviceVersion                    ? TextKey("cli.board.line-version")
                                                                   : TextKey("cli.board.line");
    return Text(line, {{"board", ordinal},
                       {"type", type},
                       {"version", version},
                       {"outcome", Text(OutcomeRowOf(result.Outcome).Text)},
                       {"pages", PagesText(report.PagesWritten)},
                       {"seconds", seconds}});
}

// The same, marked, with what to do next.
std::string BoardLine(uint32_t ordinal, const BoardResult& result, bool colour)
{
    // A run stopped before any bootloader answered touched no board: there is nothing to redo.
    const bool untouched = result.Outcome == DownloadOutcome::Cancelled && !result.Report.Answered;
    return MarkedEndLine(PlainBoardLine(ordinal, result), OutcomeRowOf(result.Outcome), result.Code, colour,
                         !untouched);
}

void Count(RunTally& tally, const BoardResult& result)
{
    ++tally.Boards;
    switch (OutcomeRowOf(result.Outcome).Column) {
    case TallyColumn::Finished: ++tally.Finished; break;
    case TallyColumn::Mismatched: ++tally.Mismatched; break;
    case TallyColumn::Other: ++tally.Other; break;
    case TallyColumn::Failed: ++tally.Failed; break;
    }
}
}  // namespace

Station::Station(TZr_RS& link, const CliOptions& options, PortRef port, FirmwareImage image, AppendFile* log,
                 BoardContext& board, RunEvents& events, std::ostream& out, std::function<int()> stops)
    : link_(link), options_(options), port_(std::move(port)), log_(log), board_(board), events_(events), out_(out),
      stops_(std::move(stops))
{
    Take(std::move(image));
}

Station::~Station() = default;

void Station::Take(FirmwareImage image)
{
    const auto bytes = image.Bytes();
    imageSha256_ = ToHex(Sha256(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
    imageStamp_ = StampOf(options_.FileName);
    image_ = std::move(image);
}

BoardResult Station::Load()
{
    LinkSession& session = link_.Session;
    ProgramMessages program;
    LastMessage last(session.Messages ? *session.Messages : program);
    const RelayedMessages relay(session, last);
    BoardResult result;
    DownloadRequest request = RequestOf(options_);
    request.Options.Image = &*image_;
    request.Options.Report = &result.Report;
    if (options_.WaitSeconds)
        request.Options.WaitLimitMs = *options_.WaitSeconds * 1000;
    request.Options.BeforeWriting = [this, &result] { return ReadyToRecord(result.Report); };
    board_ = {options_.Variant, image_->Size(), &result.Report, false, std::nullopt,
              [this, &result] { NotePages(result.Report); }};
    const auto start = std::chrono::steady_clock::now();
    loadStart_ = start;
    session.ClearErrorCode();
    result.Outcome = RunDownload(link_, request);
    // A bootloader heard only late has been told as such.
    if (result.Outcome == DownloadOutcome::NoAnswer && !link_.LateReplyMs)
        session.ShowError(session.Text("cli.no-answer-within", {{"seconds", *options_.WaitSeconds}}), "no-answer");
    const auto end = std::chrono::steady_clock::now();
    result.Seconds = std::chrono::duration<double>(end - start).count();
    if (board_.AnsweredAt)
        result.WriteSeconds = std::chrono::duration<double>(end - *board_.AnsweredAt).count();
    result.Message = last.Text;
    // The screen said it through the progress, not as a message: the record keeps it too.
    if (result.Outcome == DownloadOutcome::Cancelled && result.Report.Answered && result.Message.empty())
        result.Message = session.Text(WritingAbandonedMessage);
    // The window says only that they differ; here the numbers follow, to pick the right file.
    const auto details = result.Outcome == DownloadOutcome::Mismatch
                             ? MismatchDetails(options_, result.Report)
                             : std::nullopt;
    if (details) {
        session.ShowError(*details, session.LastErrorCode());
        result.Message = session.Text("cli.board.message-details", {{"message", result.Message}, {"details", *details}});
    }
    result.Code = OutcomeCode(result.Outcome, session.LastErrorCode());
    board_.Report = nullptr;
    board_.PageDone = nullptr;
    return result;
}

bool Station::ReadyToRecord(const DownloadReport& report)
{
    if (!log_)
        return true;
    BoardResult interrupted;
    interrupted.Report = report;
    BoardRecord record = RecordOf(interrupted);
    record.Outcome = InterruptedOutcome;
    record.Code = InterruptedOutcome;
    record.Message = Text(InterruptedMessage);
    record.Seconds = SecondsSinceStart();
    record.WriteSeconds = WriteSecondsSoFar();
    try {
        log_->Prove();
        journal_ = LockedNote::Write(JournalName(log_->FileName(), record.DevicePath), JournalText(record));
        interrupted_ = record;
        return true;
    } catch (const AppendFileError& e) {
        link_.Session.ShowError(Text("cli.log.board-untouched", {{"reason", e.what()}}), "log-unwritable");
    }
    return false;
}

double Station::SecondsSinceStart() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - loadStart_).count();
}

std::optional<double> Station::WriteSecondsSoFar() const
{
    if (!board_.AnsweredAt)
        return std::nullopt;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - *board_.AnsweredAt).count();
}

void Station::NotePages(const DownloadReport& report)
{
    if (!journal_)
        return;
    // Not waited for on the disk: a page's time is the line's, and a killed run's count outlives it.
    interrupted_.PagesWritten = report.PagesWritten;
    interrupted_.Seconds = SecondsSinceStart();
    interrupted_.WriteSeconds = WriteSecondsSoFar();
    journal_->Update(JournalText(interrupted_));
}

BoardRecord Station::RecordOf(const BoardResult& result) const
{
    BoardRecord record;
    record.Time = LocalTimeIso8601(std::chrono::system_clock::now());
    record.Port = PortLabel(port_);
    record.DevicePath = port_.Path;
    record.Variant = options_.Variant;
    record.DeviceType = result.Report.DeviceType;
    record.DeviceVersion = result.Report.DeviceVersion;
    record.ImagePath = ShownFileName(SystemName(std::filesystem::absolute(SystemPath(options_.FileName))));
    record.ImageSha256 = imageSha256_;
    record.PagesWritten = result.Report.PagesWritten;
    record.Outcome = OutcomeRowOf(result.Outcome).LogWord;
    record.Message = result.Message;
    record.Seconds = result.Seconds;
    record.WriteSeconds = result.WriteSeconds;
    record.Code = result.Code;
    return record;
}

std::optional<bool> Station::Record(const BoardResult& result)
{
    if (!log_)
        return std::nullopt;
    // Nothing was written to the board: there is nothing to record.
    if (result.Outcome == DownloadOutcome::Withheld)
        return false;
    const BoardRecord record = AsJournalKeepsIt(RecordOf(result));
    // The row goes into the journal before the log, with the log file it goes into: a run that
    // dies after writing it leaves a journal whose row the next start finds in that file, under
    // whatever name, one that dies before, the row to write.
    if (journal_)
        journal_->Rewrite(JournalText(record, LogPlaceOf(log_->FileName())));
    GuardPageWrites(true);
    bool written = false;
    try {
        log_->Append(CsvHeader(), CsvRow(record), LogLockWait(log_->FileName(), out_, stops_));
        written = true;
    } catch (const AppendFileError& e) {
        link_.Session.ShowError(Text("cli.log.next-board-stopped", {{"reason", e.what()}}), "log-unwritable");
    }
    GuardPageWrites(false);
    // A row refused waits in the journal: the next start with this log writes it.
    if (journal_ && written)
        journal_->Remove();
    journal_.reset();
    return written;
}

int Station::TellResult(const BoardResult& result, std::optional<bool> logged)
{
    RunResult told;
    told.Outcome = OutcomeRowOf(result.Outcome).LogWord;
    told.Code = result.Code;
    // A board without its row is no success, whatever was done to it.
    told.ExitCode = logged == false ? ExitFailed : OutcomeRowOf(result.Outcome).ExitCode;
    told.Message = result.Message;
    told.Pages = result.Report.PagesWritten;
    told.Seconds = result.Seconds;
    told.WriteSeconds = result.WriteSeconds;
    told.Port = PortLabel(port_);
    told.ImageSha256 = imageSha256_;
    told.McuType = result.Report.DeviceType;
    told.Version = result.Report.DeviceVersion;
    told.Logged = logged;
    events_.Result(told);
    return told.ExitCode;
}

int Station::RunOnce()
{
    const BoardResult result = Load();
    if (result.Report.Answered)
        Count(tally_, result);
    out_ << BoardLine(1, result, colour_) << std::endl;
    if (!options_.Quiet)
        PrintLatencyNote(out_, link_);
    ShowTraceFailure(link_);
    return TellResult(result, Record(result));
}

bool Station::WaitForNextBoard()
{
    const DownloadRequest request = RequestOf(options_);
    if (!options_.Quiet)
        out_ << Text("cli.line.next-board") << std::endl;
    events_.AwaitingRemoval();
    link_.SetActive(true);
    if (const auto rate = BootloaderRate(request))
        link_.SetBaudRate(*rate);
    BootloaderCommands commands(link_, VariantOf(request));
    const bool silent = WaitForSilence(commands, [this] { return stops_() > 0; }, SilencePollPause);
    link_.SetActive(false);
    return silent && stops_() == 0;
}

bool Station::WaitForAdapter()
{
    link_.SetActive(true);
    if (!link_.PortOpen) {
        events_.AdapterGone();
        out_ << Text("cli.line.port-gone", {{"port", PortTitle(port_)}}) << std::endl;
        while (!link_.PortOpen) {
            for (uint32_t waited = 0; waited < AdapterPollMs; waited += InterruptPollMs) {
                if (stops_() > 0)
                    return false;
                link_.Session.SleepMs(InterruptPollMs);
            }
            link_.SetActive(true);
        }
        out_ << Text("cli.line.port-back", {{"port", PortLabel(port_)}}) << std::endl;
    }
    link_.SetActive(false);
    return true;
}

bool Station::ImageStillCurrent()
{
    auto stamp = StampOf(options_.FileName);
    if (stamp && stamp == imageStamp_)
        return true;
    // A copy in progress is never taken: the file is read once its size and time have held for a
    // while, and again if they moved while it was read.
    if (!options_.Quiet)
        out_ << Text("cli.line.image-changing", {{"file", ShownFileName(options_.FileName)}}) << std::endl;
    for (;;) {
        for (uint32_t waited = 0; waited < SteadyImageMs; waited += InterruptPollMs) {
            if (stops_() > 0)
                return false;
            link_.Session.SleepMs(InterruptPollMs);
        }
        const auto held = StampOf(options_.FileName);
        if (held != stamp) {
            stamp = held;
            continue;
        }
        std::optional<FirmwareImage> image = CheckedImage(options_, link_.Session);
        if (!image)
            return false;
        if (StampOf(options_.FileName) != stamp)
            continue;
        Take(std::move(*image));
        break;
    }
    out_ << Text("cli.line.image-read-again",
                      {{"file", ShownFileName(options_.FileName)}, {"sha256", imageSha256_}})
              << std::endl;
    return true;
}

int Station::RunLine()
{
    RunTally& tally = tally_;
    int code = ExitFinished;
    bool loaded = false;  // the last pass loaded a board, which has to leave before the next
    // The port stays the station's between boards, across the reopenings of the waits and while
    // a changed image is read: no other program gets it meanwhile. A pulled adapter lets it go.
    link_.Device().KeepClaim(true);
    for (;;) {
        if (options_.Count && tally.Boards >= *options_.Count)
            break;
        if (tally.Boards > 0 && ((loaded && !WaitForNextBoard()) || !WaitForAdapter() || !ImageStillCurrent())) {
            if (stops_() == 0)
                code = ExitFailed;  // the image was refused
            break;
        }
        const BoardResult result = Load();
        // Ctrl+C before the bootloader answered: no board was there, the line just ends.
        if (result.Outcome == DownloadOutcome::Cancelled && !result.Report.Answered)
            break;
        // --wait-seconds ran out with nobody there: the line ends, and that is no board either.
        if (result.Outcome == DownloadOutcome::NoAnswer && result.Code == OutcomeRowOf(result.Outcome).LogWord) {
            if (tally.Boards == 0)
                code = ExitNoAnswer;
            break;
        }
        // The port gone before any bootloader answered is no board either: wait for the adapter.
        loaded = tally.Boards == 0 || result.Report.Answered || link_.OpenProblem.Kind == PortProblemKind::None;
        if (!loaded)
            continue;
        Count(tally, result);
        out_ << BoardLine(tally.Boards, result, colour_) << std::endl;
        if (!options_.Quiet)
            PrintLatencyNote(out_, link_);
        ShowTraceFailure(link_);
        const std::optional<bool> logged = Record(result);
        TellResult(result, logged);
        // A row not written, or a board left untouched for want of one: the line stops here.
        if (logged == false) {
            code = ExitFailed;
            break;
        }
        if (result.Outcome == DownloadOutcome::Cancelled) {
            code = ExitCancelled;
            break;
        }
        // A Ctrl+C that came while the pages were written ends the line once the board is done.
        if (result.Outcome == DownloadOutcome::NoAnswer || stops_() > 0)
            break;
    }
    link_.Device().KeepClaim(false);
    out_ << Text(tally.Other > 0 ? TextKey("cli.line.tally-other") : TextKey("cli.line.tally"),
                      {{"boards", tally.Boards},
                       {"finished", tally.Finished},
                       {"failed", tally.Failed},
                       {"mismatched", tally.Mismatched},
                       {"other", tally.Other}})
              << std::endl;
    events_.Tally(tally);
    if (code == ExitFinished && tally.Finished != tally.Boards)
        code = ExitFailed;
    return code;
}
