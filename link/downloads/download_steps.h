#pragma once

#include "common/text.h"
#include "link/download_outcome.h"
#include "link/progress_window.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

struct BootloaderVariant;
class BootloaderCommands;
class FirmwareImage;
class LinkSession;
class TZr_RS;

// The building blocks that every download sequence is made of.

// Holds the link for one download. The link has one frame buffer and the message processing of a
// run lets clicks through, so a second download on the same link is refused, not interleaved.
class DownloadGuard {
public:
    explicit DownloadGuard(TZr_RS& link);
    ~DownloadGuard();
    DownloadGuard(const DownloadGuard&) = delete;
    DownloadGuard& operator=(const DownloadGuard&) = delete;

    bool Refused() const { return link_ == nullptr; }

private:
    TZr_RS* link_;
};

// Runs a download with the link held for it; while another download holds the link, nothing
// happens and the outcome is Refused.
DownloadOutcome RunGuarded(TZr_RS& link, const std::function<DownloadOutcome()>& download);

// Window set-up and the one clean-up: creates and shows the progress window with the cancel
// button and the label and without the gauge; when it goes out of scope, on whatever way out,
// destroys the window and then runs the download's own clean-up. Messages shown before that
// appear while the window is still up. The clean-up must not throw.
class DownloadScope {
public:
    DownloadScope(TZr_RS& link, const std::string& label, std::function<void()> cleanUp);
    ~DownloadScope();
    DownloadScope(const DownloadScope&) = delete;
    DownloadScope& operator=(const DownloadScope&) = delete;

    ProgressWindow& Window() { return *window_; }

private:
    std::unique_ptr<ProgressWindow> window_;
    std::function<void()> cleanUp_;
};

// NoEcho: with port type 2 the device's reply came in place of the echo.
enum class WaitResult { Answered, Cancelled, TimedOut, NoEcho };

// Sends Identify until the bootloader answers. A port gone under a round is one more unanswered
// round: an adapter powered from the device may leave with it. After each unanswered round pending messages are
// processed; a cancelled window, or a limit (ms from the first round) that has run out, ends the
// wait; otherwise betweenRounds runs and the next round follows. No limit means no end but cancel,
// or a line that gives no echo. Replies heard only late are counted afresh (the link's LateReplyMs).
WaitResult WaitForBootloader(BootloaderCommands& commands, ProgressWindow& window,
                             const std::function<void()>& betweenRounds,
                             std::optional<uint32_t> limitMs = std::nullopt);

// Sends Identify until one goes unanswered: the device just loaded has left its bootloader or been
// taken away, so whatever answers next is another one. Pending messages are processed and stop is
// asked after every answered round, then the pause follows. False when stop ended the wait.
bool WaitForSilence(BootloaderCommands& commands, const std::function<bool()>& stop, uint32_t pauseMs);

// The between-rounds action of the downloads that open the port anew after an unanswered round
// (an adapter may have lost the device while it was powered off), then pause.
std::function<void()> ReopenAndPause(TZr_RS& link, uint32_t pauseMs);

// Sends one page as its LoadPiece requests, index 0 first. Failures arrive as LinkError.
void SendPieces(BootloaderCommands& commands, std::span<const uint8_t> page);

// Writes the whole pages of the image in file order, each after a cancel test: its pieces, its
// WritePage, the gauge. skippedPage, when given, is passed over and leaves the gauge where it was.
// Returns false when cancelled; failures arrive as LinkError.
bool WritePages(BootloaderCommands& commands, ProgressWindow& window, const FirmwareImage& image,
                uint32_t baseAddress, std::optional<uint32_t> skippedPage = std::nullopt);

// Gauge position after pagesDone of pageCount pages, rounded half to even.
int GaugeValue(uint32_t pagesDone, uint32_t pageCount);

// The image of one run: a copy of the caller's when it gave one, else the file read now (failures
// arrive as FirmwareFileError).
FirmwareImage ReadImage(const std::string& fileName, const DownloadOptions& options);

// File test of the library procedures: false when there is nothing to load, after the message
// for a name that names no regular file (an empty name is passed over silently).
bool FileTest(LinkSession& session, const std::string& fileName);

// The writing stage: the label, the gauge shown at 0, the Cancel button as the sequence wants it.
void ShowWritingStage(ProgressWindow& window, const std::string& label, bool cancelVisible);

// Runs the steps that follow the bootloader's answer. A link or file error is shown while the window
// is still up and ends them as DownloadOutcome::Error; a port gone under them as PortLost; a no of
// ClearToWrite as Withheld.
DownloadOutcome ShowingFailures(LinkSession& session, const std::function<DownloadOutcome()>& steps);

// Asks the caller's BeforeWriting, when there is one; a no ends the steps of ShowingFailures as
// DownloadOutcome::Withheld before anything is written or erased.
void ClearToWrite(const DownloadOptions& options);

// Erases the device, with its label and the pause its flash needs, where the variant's row asks for
// it; nothing otherwise. Failures arrive as LinkError.
void EraseWhereAsked(BootloaderCommands& commands, ProgressWindow& window);

// Finish as the variant's row says: where its failure ends the download it arrives as LinkError;
// elsewhere the device may restart into the new firmware before it answers, so once every page is
// written no failure of Finish, not even the port going away, is a failure of the download.
void SendFinish(BootloaderCommands& commands);

// How a wait that got no answer ends the download; nothing when the bootloader answered.
std::optional<DownloadOutcome> UnansweredOutcome(WaitResult result);

// Tells why a wait ended without an answer, where the line showed it: the device's reply in place
// of the echo (with portTypeAdvice, how this program picks another port type), or replies that
// came only after their time-out.
void ShowUnansweredCause(TZr_RS& link, WaitResult result, const std::string& portTypeAdvice);

// The texts of a download that checks the image's trailer against the device.
struct TrailerCheckTexts {
    TextKey CheckingLabel;
    TextKey MismatchMessage;
    TextKey WritingLabel;
};

// What follows the bootloader's answer in the downloads that check the image's trailer (244, 252):
// clears the label and lets the window repaint, loads the image, compares the trailer's type and
// version with the Identify reply, erases where the row asks, writes the pages with the Cancel
// button hidden, sends Finish and reports. Every message is shown while the window is still up.
DownloadOutcome WriteTrailerCheckedImage(BootloaderCommands& commands, ProgressWindow& window,
                                         const std::string& fileName, const DownloadOptions& options,
                                         const TrailerCheckTexts& texts);

// The closing information message: the short one, or with TellsDetails what the device confirmed.
std::string FinishMessage(const LinkSession& session, const BootloaderVariant& variant,
                          const DownloadOptions& options);

constexpr TextKey DownloadFinishedMessage = TextKey("link.download-finished");
