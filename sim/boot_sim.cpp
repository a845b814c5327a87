#include "sim/boot_sim.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <system_error>
#include <tuple>
#include <unistd.h>

namespace {

// A request that stops arriving for this long is dropped, so the next frame starts clean.
constexpr int ResyncGapMs = 100;
constexpr int WritePollMs = 50;

}  // namespace

BootSim::BootSim(BootSimOptions options) : options_(std::move(options))
{
    if (pipe2(wake_, O_NONBLOCK | O_CLOEXEC) != 0)
        throw std::system_error(errno, std::generic_category(), "pipe2");
    thread_ = std::thread([this] { Serve(); });
}

BootSim::~BootSim()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    Wake();
    thread_.join();
    close(wake_[0]);
    close(wake_[1]);
}

void BootSim::Wake()
{
    stateChanged_.notify_all();
    const uint8_t b = 1;
    [[maybe_unused]] const auto n = write(wake_[1], &b, 1);
}

bool BootSim::Stopping() const
{
    std::lock_guard lock(mutex_);
    return stopping_ || closeRequested_;
}

bool BootSim::PauseUntil(std::chrono::steady_clock::time_point until)
{
    std::unique_lock lock(mutex_);
    return !stateChanged_.wait_until(lock, until, [this] { return stopping_ || closeRequested_; });
}

void BootSim::Serve()
{
    RequestAssembler assembler;
    uint8_t chunk[512];
    while (!Stopping()) {
        pollfd fds[2] = {{pty_.Master(), POLLIN, 0}, {wake_[0], POLLIN, 0}};
        const int ready = poll(fds, 2, assembler.Partial() ? ResyncGapMs : -1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            break;
        if (ready == 0) {
            assembler.Reset();
            continue;
        }
        if (fds[1].revents != 0) {
            while (read(wake_[0], chunk, sizeof chunk) > 0) {
            }
            continue;
        }
        const ssize_t n = read(pty_.Master(), chunk, sizeof chunk);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (n <= 0)
            break;  // the line is gone
        std::vector<Bytes> frames;
        assembler.Feed(chunk, static_cast<size_t>(n), frames);
        // Decide and log before echoing: a host that has seen the echo finds the request in the
        // log, and a fault set after that no longer changes its answer.
        std::vector<Outgoing> replies;
        for (const Bytes& frame : frames)
            if (auto reply = Decide(frame))
                replies.push_back(std::move(*reply));
        bool echo;
        {
            std::lock_guard lock(mutex_);
            echo = options_.Echo;
        }
        if (echo && !Send({Bytes(chunk, chunk + n)}))
            continue;
        for (const Outgoing& reply : replies)
            if (!Send(reply))
                break;
    }
    std::lock_guard lock(mutex_);
    pty_.Close();
    closed_ = true;
    stateChanged_.notify_all();
}

std::optional<BootSim::Outgoing> BootSim::Decide(const Bytes& raw)
{
    SimFrame frame = DecodeRequest(raw);
    std::optional<Outgoing> out;
    {
        std::lock_guard lock(mutex_);
        if (auto reply = frame.SumOk ? Answer(frame) : std::nullopt) {
            faults_.SpoilReply(*reply);
            out = Outgoing{std::move(*reply), faults_.StallAfter, faults_.StallMs, faults_.ReplyDelayMs};
            faults_.StallMs = 0;
        }
    }
    frame.Answered = out.has_value();
    log_.Add(std::move(frame));
    return out;
}

std::optional<Bytes> BootSim::Answer(const SimFrame& frame)
{
    if (quietUntil_) {
        if (std::chrono::steady_clock::now() < *quietUntil_)
            return std::nullopt;
        // The next board is in.
        quietUntil_.reset();
        ++boards_;
        flash_ = SimFlash{};
        pageBuffers_.clear();
        pageIndex_ = -1;
        lastPageAddress_.reset();
        if (nextIdentity_)
            for (auto& [address, identity] : options_.Answers)
                identity = *nextIdentity_;
    }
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
        lastPageAddress_.reset();
        return BuildReply(address, 0, IdentifyPayload(address, identity->second));
    case cmdErase:
        if (!variant->Erases)
            return std::nullopt;
        flash_.Erase();
        return BuildReply(address, 0, {});
    case cmdFinish:
        if (swapAfterFinish_) {
            std::optional<SimIdentity> identity;
            if (!swapIdentities_.empty()) {
                identity = swapIdentities_.front();
                if (swapIdentities_.size() > 1)
                    swapIdentities_.erase(swapIdentities_.begin());
            }
            StartSwap(*swapAfterFinish_, identity);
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

BootSim::PageBuffer& BootSim::PageFor(const SimVariant& variant, bool startsPage)
{
    PageBuffer& page = pageBuffers_[variant.Address];
    if (page.Data.size() != variant.PageSize || (startsPage && page.Written))
        page = {Bytes(variant.PageSize, SimFlash::Erased), false};
    return page;
}

// A piece that would not fit the page is not answered: the bootloader cannot place it.
bool BootSim::LoadPiece(const SimVariant& variant, const Bytes& payload)
{
    if (payload.size() < 2)
        return false;
    const size_t pieceSize = payload.size() - 1;
    const size_t offset = size_t{payload[0]} * pieceSize;
    if (offset + pieceSize > variant.PageSize)
        return false;
    PageBuffer& page = PageFor(variant, true);
    std::copy(payload.begin() + 1, payload.end(), page.Data.begin() + offset);
    return true;
}

std::optional<Bytes> BootSim::WritePage(const SimVariant& variant, const Bytes& payload)
{
    if (payload.size() != static_cast<size_t>(variant.PageAddressBytes))
        return std::nullopt;
    uint32_t pageAddress = 0;
    for (size_t i = 0; i < payload.size(); ++i)
        pageAddress |= uint32_t{payload[i]} << (8 * i);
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
    page.Written = true;
    return BuildReply(variant.Address, 0, variant.WriteStatus ? Bytes{flags, result} : Bytes{});
}

bool BootSim::Send(const Outgoing& out)
{
    const Bytes& bytes = out.Frame;
    using namespace std::chrono;
    uint32_t baud;
    int stopBits;
    {
        std::lock_guard lock(mutex_);
        baud = faults_.ThrottleBaud;
        stopBits = faults_.StopBits;
    }
    const auto byteTime =
        baud ? duration_cast<steady_clock::duration>(duration<double>((9.0 + stopBits) / baud))
             : steady_clock::duration::zero();
    if (out.DelayMs > 0 && !PauseUntil(steady_clock::now() + milliseconds(out.DelayMs)))
        return false;
    auto due = steady_clock::now();
    size_t sent = 0;
    while (sent < bytes.size()) {
        if (out.StallMs > 0 && sent == out.StallAfter) {
            if (!PauseUntil(steady_clock::now() + milliseconds(out.StallMs)))
                return false;
            due = steady_clock::now();
        }
        size_t end = bytes.size();
        if (out.StallMs > 0 && sent < out.StallAfter)
            end = std::min(end, out.StallAfter);
        if (baud) {
            // One byte at a time, each once the line would have carried it.
            end = sent + 1;
            due += byteTime;
            if (!PauseUntil(due))
                return false;
        }
        if (!WriteOut(bytes.data() + sent, end - sent))
            return false;
        sent = end;
    }
    return true;
}

bool BootSim::WriteOut(const uint8_t* data, size_t count)
{
    while (count > 0) {
        const ssize_t n = write(pty_.Master(), data, count);
        if (n > 0) {
            data += n;
            count -= static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        // The host is not reading: wait for room, but give way to a stop.
        pollfd fd{pty_.Master(), POLLOUT, 0};
        poll(&fd, 1, WritePollMs);
        if (Stopping())
            return false;
    }
    return true;
}

void BootSim::SetEcho(bool on)
{
    std::lock_guard lock(mutex_);
    options_.Echo = on;
}

void BootSim::SetIdentity(uint8_t address, const SimIdentity& identity)
{
    std::lock_guard lock(mutex_);
    options_.Answers[address] = identity;
}

std::vector<uint8_t> BootSim::ReadFlash(uint32_t address, size_t length) const
{
    std::lock_guard lock(mutex_);
    return flash_.Read(address, length);
}

std::optional<std::vector<uint8_t>> BootSim::FlashPage(uint32_t address) const
{
    std::lock_guard lock(mutex_);
    return flash_.Page(address);
}

SimFlash BootSim::FlashCopy() const
{
    std::lock_guard lock(mutex_);
    return flash_;
}

void BootSim::CloseMaster()
{
    {
        std::lock_guard lock(mutex_);
        closeRequested_ = true;
    }
    Wake();
    std::unique_lock lock(mutex_);
    stateChanged_.wait(lock, [this] { return closed_; });
}

void BootSim::StartSwap(std::chrono::milliseconds quiet, std::optional<SimIdentity> identity)
{
    quietUntil_ = std::chrono::steady_clock::now() + quiet;
    nextIdentity_ = std::move(identity);
}

void BootSim::SwapBoard(std::chrono::milliseconds quiet, std::optional<SimIdentity> identity)
{
    std::lock_guard lock(mutex_);
    StartSwap(quiet, std::move(identity));
}

void BootSim::SwapBoardAfterFinish(std::chrono::milliseconds quiet, std::vector<SimIdentity> identities)
{
    std::lock_guard lock(mutex_);
    swapAfterFinish_ = quiet;
    swapIdentities_ = std::move(identities);
}

int BootSim::Boards() const
{
    std::lock_guard lock(mutex_);
    return boards_;
}
