/*
 * Answers bootloader requests as a device would, with faults and board changes played in. Receive
 * passes a frame with a good checksum to Answer, which checks the quiet, the line's faults, the
 * address and the command in that order, then Receive applies the reply faults. Pieces gather in a
 * page buffer per address until WritePage commits them to flash. StartSwap begins a quiet and a
 * later request ends it through BoardIn, so nothing here runs on a timer.
 */
#include "sim/boot_machine.h"

#include <algorithm>
#include <tuple>

std::optional<SimReply> BootMachine::Receive(const SimFrame& frame, TimePoint now)
{
    auto reply = frame.SumOk ? Answer(frame, now) : std::nullopt;
    if (!reply)
        return std::nullopt;
    faults_.SpoilReply(*reply);
    SimReply out{std::move(*reply), faults_.StallAfter, faults_.StallMs, faults_.ReplyDelayMs};
    // A stall is good for one reply, while the delay stays. The reset comes before the armed
    // faults are taken over, or a new board's stall would be lost.
    faults_.StallMs = 0;
    // The Identify that arms a board's faults is answered without them: with Busy 2 in the plan,
    // Identify succeeds and the next two commands get the busy status.
    if (std::exchange(armFaults_, false))
        faults_ = pendingFaults_;
    return out;
}

std::optional<Bytes> BootMachine::Answer(const SimFrame& frame, TimePoint now)
{
    if (quietUntil_) {
        if (faults_.HangUpWhenOut) {
            hangUp_ = true;
            return std::nullopt;
        }
        // However late the host comes to look, it finds the board gone before the next one is in.
        // Only its polls count: the retries of a request to a board taken out under it do not.
        if (now < *quietUntil_ || unansweredInQuiet_ < QuietRequests) {
            if (frame.Command == cmdIdentify || !line_)
                ++unansweredInQuiet_;
            return std::nullopt;
        }
        // With QuietRequests at 3 and the deadline past, three counted requests go unanswered; the
        // next one lands here, puts the board in and is then handled by it.
        BoardIn();
    }
    if (line_ && !LineRequest(frame, now))
        return std::nullopt;
    if (faults_.Silent)
        return std::nullopt;
    if (frame.IsQuery())
        return BuildReply(options_.QueryAddress, 0, {});
    const auto identity = options_.Answers.find(frame.Address);
    if (frame.Marker != 1 || identity == options_.Answers.end())
        return std::nullopt;
    const auto variant = FindVariant(frame.Address, identity->second.TypeCode);
    if (!variant)
        return std::nullopt;
    if (frame.Command == cmdIdentify && faults_.IgnoreIdentify > 0) {
        --faults_.IgnoreIdentify;
        return std::nullopt;
    }
    const uint8_t address = frame.Address;
    if (faults_.Busy > 0) {
        --faults_.Busy;
        return BuildReply(address, BusyStatus, {});
    }
    switch (frame.Command) {
    case cmdIdentify:
        // A new round: pages count from 0 again.
        pageIndex_ = -1;
        // Without this, a new round starting at the address written last would pass for a retry,
        // and the page index would stay at -1.
        lastPageAddress_.reset();
        if (line_ && !identified_)
            identified_ = armFaults_ = true;
        return BuildReply(address, 0, IdentifyPayload(address, identity->second));
    case cmdErase:
        if (!variant->Erases)
            return std::nullopt;
        flash_.Erase();
        return BuildReply(address, 0, {});
    case cmdFinish:
        hangUp_ = faults_.HangUpAtFinish;
        if (swapAfterFinish_) {
            std::optional<SimIdentity> identity;
            if (!swapIdentities_.empty()) {
                identity = swapIdentities_.front();
                if (swapIdentities_.size() > 1)
                    swapIdentities_.erase(swapIdentities_.begin());
            }
            StartSwap(now + *swapAfterFinish_, identity);
        }
        return BuildReply(address, 0, {});
    case cmdLoadPiece:
        if (!LoadPiece(*variant, frame.Payload()))
            return std::nullopt;
        return BuildReply(address, 0, {});
    case cmdWritePage:
        return WritePage(*variant, frame.Payload());
    default:
        return std::nullopt;
    }
}

BootMachine::PageBuffer& BootMachine::PageFor(const SimVariant& variant, bool startsPage)
{
    PageBuffer& page = pageBuffers_[variant.Address];
    // A written page is kept while startsPage is false, so a repeated WritePage commits the same
    // bytes again. The size test also covers first use, when the buffer is empty.
    if (page.Data.size() != variant.PageSize || (startsPage && page.Written))
        page = {Bytes(variant.PageSize, SimFlash::Erased), false};
    return page;
}

// A piece that would not fit the page is not answered: the bootloader cannot place it.
bool BootMachine::LoadPiece(const SimVariant& variant, const Bytes& payload)
{
    if (payload.size() < 2)
        return false;
    const size_t pieceSize = payload.size() - 1;
    // The first byte is the piece's index, scaled by this piece's own length: index 3 with 16 data
    // bytes lands at 48. Pieces of one page must therefore be equally long.
    const size_t offset = size_t{payload[0]} * pieceSize;
    if (offset + pieceSize > variant.PageSize)
        return false;
    PageBuffer& page = PageFor(variant, true);
    std::copy(payload.begin() + 1, payload.end(), page.Data.begin() + offset);
    return true;
}

std::optional<Bytes> BootMachine::WritePage(const SimVariant& variant, const Bytes& payload)
{
    if (payload.size() != static_cast<size_t>(variant.PageAddressBytes))
        return std::nullopt;
    uint32_t pageAddress = 0;
    // Low byte first: 0x00 0x12 gives 0x1200.
    for (size_t i = 0; i < payload.size(); ++i)
        pageAddress |= uint32_t{payload[i]} << (8 * i);
    // Compared with the previous write alone; an empty value differs from any address. After
    // Identify, writes to 0, 0 and 64 give the WriteStatus keys {0, 1}, {0, 2} and {1, 1}.
    const bool newPage = lastPageAddress_ != pageAddress;
    // A new page with no pieces of its own since the last write is written erased.
    PageBuffer& page = PageFor(variant, newPage);
    if (newPage) {
        ++pageIndex_;
        attempt_ = 1;
        lastPageAddress_ = pageAddress;
    } else {
        ++attempt_;
    }
    uint8_t flags = 0;
    uint8_t result = 0;
    if (variant.WriteStatus) {
        const auto status = faults_.WriteStatus.find({pageIndex_, attempt_});
        if (status != faults_.WriteStatus.end())
            std::tie(flags, result) = status->second;
    }
    if (WriteStatusSucceeds(flags, result))
        flash_.Write(pageAddress, page.Data);
    // Set after a failed status as well: a bare retry reuses the bytes, but sending a piece first
    // starts a blank page, so the others must follow again.
    page.Written = true;
    return BuildReply(variant.Address, 0, variant.WriteStatus ? Bytes{flags, result} : Bytes{});
}

void BootMachine::StartSwap(TimePoint quietUntil, std::optional<SimIdentity> identity)
{
    // A board of a line is taken out once; the quiet after it is not started again.
    if (line_ && !boardIn_)
        return;
    if (line_) {
        lineRecords_.push_back({identified_, flash_});
        boardIn_ = false;
    }
    quietUntil_ = quietUntil;
    unansweredInQuiet_ = 0;
    nextIdentity_ = std::move(identity);
}

void BootMachine::SwapAfterFinish(std::chrono::milliseconds quiet, std::vector<SimIdentity> identities)
{
    swapAfterFinish_ = quiet;
    swapIdentities_ = std::move(identities);
}

void BootMachine::BoardIn()
{
    quietUntil_.reset();
    ++boards_;
    flash_ = SimFlash{};
    pageBuffers_.clear();
    pageIndex_ = -1;
    lastPageAddress_.reset();
    if (nextIdentity_)
        for (auto& [address, identity] : options_.Answers)
            identity = *nextIdentity_;
    if (line_)
        TakePlan();
}

void BootMachine::TakePlan()
{
    SimBoard plan;
    if (!plans_.empty()) {
        plan = std::move(plans_.front());
        plans_.pop_front();
    }
    for (auto& [address, identity] : options_.Answers)
        identity = plan.Identity.value_or(lineIdentities_[address]);
    faults_ = SimFaults{};
    pendingFaults_ = std::move(plan.Faults);
    armFaults_ = identified_ = false;
    requests_ = 0;
    boardIn_ = true;
}

// The deadline is already due, so the unanswered Identify requests alone decide when the next
// board comes in.
void BootMachine::TakeOut(TimePoint now) { StartSwap(now, std::nullopt); }

bool BootMachine::LineRequest(const SimFrame& frame, TimePoint now)
{
    if (frame.IsQuery())
        return true;
    if (frame.Command == cmdIdentify)
        return true;
    // Counted from 1 for each board, so a fault set to 2 strikes on the second request other than
    // Identify or a query, and 0 never matches.
    ++requests_;
    if (requests_ == faults_.HangUpAtRequest) {
        hangUp_ = true;
        return false;
    }
    if (requests_ == faults_.RemoveAtRequest) {
        TakeOut(now);
        return false;
    }
    return true;
}

void BootMachine::RunLine(std::vector<SimBoard> boards)
{
    line_ = true;
    // Saved before TakePlan, which overwrites these with the first plan's identity. The board
    // already in becomes the line's first and keeps its flash.
    for (const auto& [address, identity] : options_.Answers)
        lineIdentities_[address] = identity;
    plans_.assign(std::make_move_iterator(boards.begin()), std::make_move_iterator(boards.end()));
    TakePlan();
}

std::vector<SimBoardRecord> BootMachine::LineBoards() const
{
    std::vector<SimBoardRecord> boards = lineRecords_;
    // During a quiet the board taken out is already among the records and must not be listed
    // twice.
    if (boardIn_)
        boards.push_back({identified_, flash_});
    return boards;
}
