#include "link/downloads/download_steps.h"

#include "common/clock.h"
#include "common/link_error.h"
#include "link/bootloader_commands.h"
#include "link/firmware_image.h"
#include "link/identity_match.h"
#include "link/latency_note.h"
#include "link/page_time.h"
#include "link/rs_link.h"
#include "platform/port_info.h"

#include <cmath>
#include <utility>

namespace {
constexpr TextKey ErasingLabel = TextKey("link.label.erasing");
// The bootloader is busy with its flash for a while after it has acknowledged the erase.
constexpr uint32_t AfterErasePause = 1000;
}  // namespace

// A null link_ marks a refused guard: the flag was already set by a download that still runs.
DownloadGuard::DownloadGuard(TZr_RS& link) : link_(link.DownloadActive ? nullptr : &link)
{
    if (link_)
        link_->DownloadActive = true;
}

DownloadGuard::~DownloadGuard()
{
    // Only the guard that set the flag clears it. A refused one leaves it alone, or it would free
    // the link under the running download.
    if (link_)
        link_->DownloadActive = false;
}

DownloadOutcome RunGuarded(TZr_RS& link, const std::function<DownloadOutcome()>& download)
{
    // The guard has to live until download() returns, and as a local it also frees the link when
    // an exception leaves.
    DownloadGuard guard(link);
    // Silently: a message box here would hold up the running download's waits behind it.
    if (guard.Refused())
        return DownloadOutcome::Refused;
    return download();
}

DownloadScope::DownloadScope(TZr_RS& link, const std::string& label, std::function<void()> cleanUp)
    : window_(link.Session.CreateProgressWindow()), cleanUp_(std::move(cleanUp))
{
    window_->ShowCancel(true);
    window_->SetLabel(label);
    window_->ShowGauge(false);
}

DownloadScope::~DownloadScope()
{
    // The window goes before the clean-up, which may sleep for seconds and open the port again.
    window_.reset();
    if (cleanUp_)
        cleanUp_();
}

WaitResult WaitForBootloader(BootloaderCommands& commands, ProgressWindow& window,
                             const std::function<void()>& betweenRounds, std::optional<uint32_t> limitMs)
{
    commands.Link().LateReplyMs.reset();
    const LinkSession& session = commands.Session();
    const uint32_t start = session.TickMs();
    for (;;) {
        try {
            commands.Identify();
            window.DeviceAnswered();
            return WaitResult::Answered;
        } catch (const NoEchoError&) {
            // The device answers, but this port type never hears it: waiting changes nothing.
            return WaitResult::NoEcho;
        } catch (const LinkError&) {
            // An unanswered Identify is the normal state until the device is powered up.
        }
        session.ProcessMessages();
        if (window.Cancelled())
            return WaitResult::Cancelled;
        if (limitMs && TicksSince(start, session.TickMs()) >= *limitMs)
            return WaitResult::TimedOut;
        if (betweenRounds)
            betweenRounds();
    }
}

bool WaitForSilence(BootloaderCommands& commands, const std::function<bool()>& stop, uint32_t pauseMs)
{
    for (;;) {
        try {
            commands.Identify();
        } catch (const LinkError&) {
            return true;
        }
        commands.Session().ProcessMessages();
        if (stop())
            return false;
        commands.Session().SleepMs(pauseMs);
    }
}

std::function<void()> ReopenAndPause(TZr_RS& link, uint32_t pauseMs)
{
    // The link is captured by reference and has to outlive the returned function.
    return [&link, pauseMs] {
        // The reopening discards what came in: a late reply is heard first.
        link.HearLateReply();
        link.SetActive(true);
        link.TraceEvent("pause " + std::to_string(pauseMs) + " ms");
        link.PauseHearingLate(pauseMs);
    };
}

// Only loads the pieces; the page is written by the WritePage call that follows. The span must
// hold a full page: with 128 pieces of 32 bytes the last one starts at 4064 and ends at 4096. The
// piece number is sent as one byte, so more than 256 pieces would repeat numbers.
void SendPieces(BootloaderCommands& commands, std::span<const uint8_t> page)
{
    const uint32_t count = commands.PiecesPerPage();
    for (uint32_t index = 0; index < count; ++index)
        commands.LoadPiece(static_cast<uint8_t>(index),
                           page.subspan(index * commands.PieceSize, commands.PieceSize));
}

// False means cancelled and nothing else; a link failure leaves as an exception. Pages already
// written stay on the device in both cases.
bool WritePages(BootloaderCommands& commands, ProgressWindow& window, const FirmwareImage& image,
                uint32_t baseAddress, std::optional<uint32_t> skippedPage)
{
    const auto pageCount = static_cast<uint32_t>(image.PageCount(commands.PageSize));
    // The skipped page is taken off only when the image reaches it: five pages with page 1 skipped
    // send 4, but a one-page image still sends 1.
    const uint32_t sent = pageCount - (skippedPage && *skippedPage < pageCount ? 1 : 0);
    window.PlanPages({sent, commands.PageSize, commands.Link().BaudRate, sent * PageLineSeconds(commands)});
    uint32_t done = 0;
    for (uint32_t k = 0; k < pageCount; ++k) {
        // Asked between pages only, so a cancel never leaves a page with part of its pieces
        // loaded.
        if (window.Cancelled())
            return false;
        // An empty skippedPage equals no number, so nothing is skipped then. The gauge goes by
        // position and PagesDone by pages sent: with page 1 of five skipped, the gauge shows 20,
        // 60, 80, 100 while the count runs 1 to 4.
        if (k == skippedPage)
            continue;
        SendPieces(commands, image.Page(k, commands.PageSize));
        commands.WritePage(k, baseAddress);
        window.SetProgress(GaugeValue(k + 1, pageCount));
        window.PagesDone(++done);
    }
    return true;
}

// pageCount must not be 0; WritePages calls this only from inside its page loop. One page of 8 is
// 12.5 and gives 12, three of 8 are 37.5 and give 38.
int GaugeValue(uint32_t pagesDone, uint32_t pageCount)
{
    // nearbyint rounds in the default mode: to nearest, halves to even.
    return static_cast<int>(std::nearbyint(pagesDone * 100.0 / pageCount));
}

FirmwareImage ReadImage(const std::string& fileName, const DownloadOptions& options)
{
    // Returned by value, so a download that changes its image, as 241 does with the head, works on
    // its own object and not on the caller's const one.
    return options.Image ? *options.Image : FirmwareImage::Load(fileName);
}

bool FileTest(LinkSession& session, const std::string& fileName)
{
    if (fileName.empty())
        return false;
    const std::optional<std::string> problem = FirmwareFileProblem(fileName);
    if (problem)
        session.ShowError(*problem, "image-unreadable");
    return !problem;
}

void ShowWritingStage(ProgressWindow& window, const std::string& label, bool cancelVisible)
{
    window.SetLabel(label);
    // Set back to 0 before the gauge is shown, so that it does not appear with an earlier value.
    window.SetProgress(0);
    window.ShowGauge(true);
    window.ShowCancel(cancelVisible);
}

namespace {
// Thrown by ClearToWrite: no error of the link, nothing to show.
struct WritingWithheld {};
}  // namespace

// Has to be called inside ShowingFailures, which turns the exception into Withheld. Without a
// BeforeWriting the answer counts as yes.
void ClearToWrite(const DownloadOptions& options)
{
    if (options.BeforeWriting && !options.BeforeWriting())
        throw WritingWithheld{};
}

DownloadOutcome ShowingFailures(LinkSession& session, const std::function<DownloadOutcome()>& steps)
{
    try {
        return steps();
    } catch (const WritingWithheld&) {
        return DownloadOutcome::Withheld;
    } catch (const PortLostError& e) {
        session.ShowError(e.what(), e.Code());
        return DownloadOutcome::PortLost;
    } catch (const LinkError& e) {
        session.ShowError(e.what(), e.Code());
    } catch (const FirmwareFileError& e) {
        session.ShowError(e.what(), e.Code());
    }
    return DownloadOutcome::Error;
}

void EraseWhereAsked(BootloaderCommands& commands, ProgressWindow& window)
{
    if (!commands.Variant().Erases)
        return;
    window.SetLabel(commands.Session().Text(ErasingLabel));
    commands.Erase();
    commands.Session().SleepMs(AfterErasePause);
}

void SendFinish(BootloaderCommands& commands)
{
    // For such a row a failed Finish is a failed download, so the exception goes on to
    // ShowingFailures.
    if (commands.Variant().FinishFailureEnds) {
        commands.Finish();
        return;
    }
    try {
        commands.Finish();
    } catch (const LinkError&) {
        // Every page is written and confirmed: the device may restart into the new firmware before
        // it answers, and a board with its own USB adapter takes the port with it when it does.
    }
}

// Nothing means that the bootloader answered and the download goes on.
std::optional<DownloadOutcome> UnansweredOutcome(WaitResult result)
{
    switch (result) {
    case WaitResult::Answered: break;
    case WaitResult::Cancelled: return DownloadOutcome::Cancelled;
    case WaitResult::TimedOut: return DownloadOutcome::NoAnswer;
    case WaitResult::NoEcho: return DownloadOutcome::Error;
    }
    return std::nullopt;
}

void ShowUnansweredCause(TZr_RS& link, WaitResult result, const std::string& portTypeAdvice)
{
    LinkSession& session = link.Session;
    if (result == WaitResult::NoEcho) {
        session.ShowError(portTypeAdvice.empty() ? session.Text(NoEchoMessage)
                                                  : session.Text("link.no-echo-with-advice", {{"advice", portTypeAdvice}}),
                          "no-echo");
        return;
    }
    if (result == WaitResult::Answered || !link.LateReplyMs)
        return;
    session.ShowError(LateAnswerText(link.ReplyTimeout, *link.LateReplyMs, DescribePort(link.Port().Path),
                             link.Device().LowLatency()),
              "late-answer");
}

DownloadOutcome WriteTrailerCheckedImage(BootloaderCommands& commands, ProgressWindow& window,
                                         const std::string& fileName, const DownloadOptions& options,
                                         const TrailerCheckTexts& texts)
{
    LinkSession& session = commands.Session();
    window.SetLabel("");
    session.ProcessMessages();
    return ShowingFailures(session, [&] {
        const FirmwareImage image = ReadImage(fileName, options);
        const std::optional<ImageTrailer> trailer = image.Trailer();
        window.SetLabel(session.Text(texts.CheckingLabel));
        const BootloaderCommands::TypeVersion device = commands.ReadTypeVersion();
        // A file too short for a trailer names no type or version, so it matches nothing.
        if (const auto difference = TypeVersionDifference(device, trailer)) {
            session.ShowError(options.TellsDetails ? *difference : session.Text(texts.MismatchMessage),
                              MismatchCode(device, trailer));
            return DownloadOutcome::Mismatch;
        }
        RequireWholePage(image, commands.PageSize, fileName);
        ClearToWrite(options);
        EraseWhereAsked(commands, window);
        ShowWritingStage(window, session.Text(texts.WritingLabel), false);
        if (!WritePages(commands, window, image, trailer->BaseAddress))
            return DownloadOutcome::Cancelled;
        SendFinish(commands);
        session.ShowInfo(FinishMessage(session, commands.Variant(), options));
        return DownloadOutcome::Finished;
    });
}

std::string FinishMessage(const LinkSession& session, const BootloaderVariant& variant,
                          const DownloadOptions& options)
{
    return options.TellsDetails ? ConfirmedFinishMessage(variant) : session.Text(DownloadFinishedMessage);
}
