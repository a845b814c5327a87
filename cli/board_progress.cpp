#include "cli/board_progress.h"

#include "cli/image_info.h"
#include "link/bootloader_commands.h"

#include <utility>

bool ReportHoldsIdentity(uint8_t variant, const DownloadReport& report)
{
    if (variant == Bootloader241.Address)
        return report.DeviceHead.has_value();
    if (variant == Bootloader240.Address)
        return report.DeviceType.has_value();
    return report.DeviceType && report.DeviceVersion;
}

BoardProgress::BoardProgress(std::unique_ptr<TerminalProgress> terminal, BoardContext& board, RunEvents& events)
    : terminal_(std::move(terminal)), board_(board), events_(events)
{
    events_.Waiting();
}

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
    if (!board_.AnsweredAt)
        board_.AnsweredAt = std::chrono::steady_clock::now();
    terminal_->DeviceAnswered();
}

void BoardProgress::PlanPages(const PagePlan& plan)
{
    TellIdentity();
    const bool trailer = board_.Variant == Bootloader244.Address || board_.Variant == Bootloader252.Address;
    if (const std::size_t unwritten = UnwrittenBytes(board_.ImageSize, plan.PageSize, trailer)) {
        const std::string warning = UnwrittenWarning(unwritten, plan.PageSize);
        terminal_->Note(warning);
        events_.Warning(warning, unwritten);
    }
    plan_ = plan;
    pagesStart_ = std::chrono::steady_clock::now();
    terminal_->PlanPages(plan);
}

void BoardProgress::PagesDone(uint32_t done)
{
    terminal_->PagesDone(done);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - pagesStart_).count();
    events_.Page(done - 1, plan_.Pages, seconds > 0 ? done * double(plan_.PageSize) / seconds : 0);
}
