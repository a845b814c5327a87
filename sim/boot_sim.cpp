#include "sim/boot_sim.h"

#include "platform/serial_rate_posix.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <system_error>
#include <termios.h>
#include <unistd.h>

namespace {

// A request that stops arriving for this long is dropped, so the next frame starts clean.
constexpr int ResyncGapMs = 100;
// Bounds how long a stop goes unnoticed while WriteOut waits for room, as that wait does not watch
// the wake pipe.
constexpr int WritePollMs = 50;

}  // namespace

BootSim::BootSim(BootSimOptions options) : machine_(std::move(options))
{
    // Non-blocking at both ends: Serve drains the pipe until it is empty, and Wake must not hang
    // on a full one.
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
    // The descriptors are closed after the join, as the thread polls one of them until it ends.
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
        // The time-out runs only while part of a frame is held; an idle line waits for bytes or a
        // wake without limit.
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
        std::vector<SimReply> replies;
        bool hangUp = false;
        // Replies to frames ahead of a hang-up still go out; the frame that causes it and those
        // after it are logged but get none.
        for (const Bytes& frame : frames)
            if (auto reply = Decide(frame, hangUp); reply && !hangUp)
                replies.push_back(std::move(*reply));
        bool echo;
        {
            std::lock_guard lock(mutex_);
            echo = machine_.Options().Echo;
        }
        if (!echo || Send({Bytes(chunk, chunk + n)}))
            for (const SimReply& reply : replies)
                if (!Send(reply))
                    break;
        {
            std::lock_guard lock(mutex_);
            // Counted last, whether or not the sending succeeded, so WaitHandled does not return
            // between a request and its reply.
            handled_ += static_cast<size_t>(n);
        }
        stateChanged_.notify_all();
        if (hangUp)
            break;
    }
    // Closing under the mutex keeps LineRate from using the descriptor as it goes, and closed_
    // then releases CloseMaster and WaitHandled.
    std::lock_guard lock(mutex_);
    pty_.Close();
    closed_ = true;
    stateChanged_.notify_all();
}

std::optional<SimReply> BootSim::Decide(const Bytes& raw, bool& hangUp)
{
    SimFrame frame = DecodeRequest(raw);
    std::optional<SimReply> out;
    {
        std::lock_guard lock(mutex_);
        out = machine_.Receive(frame, std::chrono::steady_clock::now());
        if (machine_.TakeHangUp()) {
            hangUp = true;
            out.reset();
        }
    }
    frame.Answered = out.has_value();
    log_.Add(std::move(frame));
    return out;
}

bool BootSim::Send(const SimReply& out)
{
    const Bytes& bytes = out.Frame;
    using namespace std::chrono;
    uint32_t baud;
    int stopBits;
    bool pacedAsLine;
    {
        std::lock_guard lock(mutex_);
        baud = machine_.Faults().ThrottleBaud;
        stopBits = machine_.Faults().StopBits;
        pacedAsLine = pacedAsLine_;
    }
    if (!baud && pacedAsLine) {
        baud = LineRate();
        stopBits = LineStopBits();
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

bool BootSim::WaitHandled(size_t bytes, std::chrono::milliseconds limit) const
{
    std::unique_lock lock(mutex_);
    return stateChanged_.wait_for(lock, limit, [&] { return handled_ >= bytes || closed_; });
}

void BootSim::SetEcho(bool on)
{
    std::lock_guard lock(mutex_);
    machine_.Options().Echo = on;
}

void BootSim::SetIdentity(uint8_t address, const SimIdentity& identity)
{
    std::lock_guard lock(mutex_);
    machine_.Options().Answers[address] = identity;
}

std::vector<uint8_t> BootSim::ReadFlash(uint32_t address, size_t length) const
{
    std::lock_guard lock(mutex_);
    return machine_.Flash().Read(address, length);
}

std::optional<std::vector<uint8_t>> BootSim::FlashPage(uint32_t address) const
{
    std::lock_guard lock(mutex_);
    return machine_.Flash().Page(address);
}

SimFlash BootSim::FlashCopy() const
{
    std::lock_guard lock(mutex_);
    return machine_.Flash();
}

// The master's mode calls reach the slave's settings, which the host sets.
uint32_t BootSim::LineRate() const
{
    std::lock_guard lock(mutex_);
    uint32_t rate = 0;
    return pty_.IsOpen() && GetPortRate(pty_.Master(), rate) ? rate : 0;
}

int BootSim::LineStopBits() const
{
    std::lock_guard lock(mutex_);
    termios line{};
    return pty_.IsOpen() && tcgetattr(pty_.Master(), &line) == 0 && (line.c_cflag & CSTOPB) ? 2 : 1;
}

void BootSim::PaceAsLine(bool on)
{
    std::lock_guard lock(mutex_);
    pacedAsLine_ = on;
}

void BootSim::CloseMaster()
{
    {
        std::lock_guard lock(mutex_);
        closeRequested_ = true;
    }
    Wake();
    // closed_ stays set, so a second call, or one after a fault has ended the line, returns at
    // once.
    std::unique_lock lock(mutex_);
    stateChanged_.wait(lock, [this] { return closed_; });
}

void BootSim::SwapBoard(std::chrono::milliseconds quiet, std::optional<SimIdentity> identity)
{
    // Decide holds the same lock around the machine, so a request is answered wholly before or
    // wholly after the swap begins.
    std::lock_guard lock(mutex_);
    machine_.StartSwap(std::chrono::steady_clock::now() + quiet, std::move(identity));
}

void BootSim::SwapBoardAfterFinish(std::chrono::milliseconds quiet, std::vector<SimIdentity> identities)
{
    std::lock_guard lock(mutex_);
    machine_.SwapAfterFinish(quiet, std::move(identities));
}

int BootSim::Boards() const
{
    std::lock_guard lock(mutex_);
    return machine_.Boards();
}

void BootSim::RunLine(std::vector<SimBoard> boards)
{
    std::lock_guard lock(mutex_);
    machine_.RunLine(std::move(boards));
}

std::vector<SimBoardRecord> BootSim::LineBoards() const
{
    std::lock_guard lock(mutex_);
    return machine_.LineBoards();
}

bool BootSim::Closed() const
{
    std::lock_guard lock(mutex_);
    return closed_;
}
