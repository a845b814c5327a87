/*
 * Passes progress calls on to the terminal's window and, on the way, tells the run's events and
 * notes in the shared BoardContext how far the board has come. The report behind that context
 * fills up while the download runs, so it is looked at again on later calls. PlanPages has to come
 * before PagesDone, which works out its rate from the plan and start time kept there.
 */
#include "cli/board_progress.h"

#include "cli/image_info.h"
#include "link/downloads/bootloader_table.h"
#include "link/unwritten_tail.h"

#include <utility>

bool ReportHoldsIdentity(uint8_t variant, const DownloadReport& report)
{
    switch (FindBootloader(variant)->Identity) {
    case IdentityReply::DeviceHead: return report.DeviceHead.has_value();
    case IdentityReply::TypeCode: return report.DeviceType.has_value();
    case IdentityReply::TypeVersion: break;
    }
    return report.DeviceType && report.DeviceVersion;
}

BoardProgress::BoardProgress(std::unique_ptr<ProgressWindow> window, std::function<void(const std::string&)> note,
                             BoardContext& board, RunEvents& events)
    : terminal_(std::move(window)), note_(std::move(note)), board_(board), events_(events)
{
    events_.Waiting();
}

// Last chance to tell an identity that arrived after the final label or plan; the context must
// outlive this window.
BoardProgress::~BoardProgress() { TellIdentity(); }

void BoardProgress::TellIdentity()
{
    if (board_.IdentityTold || !board_.Report || !ReportHoldsIdentity(board_.Variant, *board_.Report))
        return;
    board_.IdentityTold = true;
    events_.Identified(board_.Variant, *board_.Report);
}

void BoardProgress::SetLabel(const std::string& text)
{
    TellIdentity();
    terminal_->SetLabel(text);
}

void BoardProgress::DeviceAnswered()
{
    // Only the first answer counts, so a repeated one does not shorten the write time.
    if (!board_.AnsweredAt)
        board_.AnsweredAt = std::chrono::steady_clock::now();
    terminal_->DeviceAnswered();
}

void BoardProgress::PlanPages(const PagePlan& plan)
{
    TellIdentity();
    const bool trailer = FindBootloader(board_.Variant)->ReadsTrailer;
    if (const std::size_t unwritten = UnwrittenBytes(board_.ImageSize, plan.PageSize, trailer)) {
        const std::string warning = UnwrittenWarning(unwritten, plan.PageSize);
        note_(warning);
        events_.Warning(warning, unwritten);
    }
    plan_ = plan;
    pagesStart_ = std::chrono::steady_clock::now();
    terminal_->PlanPages(plan);
}

void BoardProgress::SetProgress(int percent)
{
    NotePage();
    terminal_->SetProgress(percent);
}

// Before anything else is done after a page: a run killed at the next system call, the terminal's
// write among them, still has the page in its journal.
void BoardProgress::NotePage()
{
    // Both SetProgress and PagesDone come here; the noted count keeps one page from being told
    // twice.
    if (board_.PageDone && board_.Report && board_.Report->PagesWritten != notedPages_) {
        notedPages_ = board_.Report->PagesWritten;
        board_.PageDone();
    }
}

void BoardProgress::PagesDone(uint32_t done)
{
    NotePage();
    terminal_->PagesDone(done);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - pagesStart_).count();
    // Pages are counted from 1 but told from 0: 4 pages of 256 bytes in 2 s give page 3 at 512
    // bytes a second.
    events_.Page(done - 1, plan_.Pages, seconds > 0 ? done * double(plan_.PageSize) / seconds : 0);
}
