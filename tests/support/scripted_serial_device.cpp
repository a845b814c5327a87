/*
 * Plays a serial line from a script on a virtual clock. A write queues its echo and the next
 * scripted reply as bytes stamped with landing times, and a read hands out only those whose time
 * has come. Devices keep just their port number; settings, queue and event log sit in the shared
 * ScriptedSerial, which must outlive them because they hold a reference to it. Of the device calls
 * only WaitReadable moves the clock, so a reader that polls without waiting sees no new byte land.
 */
#include "tests/support/scripted_serial_device.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>

ScriptedSerial::ScriptedSerial(VirtualClock& clock) : Clock(clock)
{
    // The factory captures this object, so the destructor has to replace it before the object
    // goes.
    SetSerialDeviceFactory([this] { return std::make_unique<ScriptedSerialDevice>(*this); });
}

ScriptedSerial::~ScriptedSerial() { SetSerialDeviceFactory({}); }

ScriptedSerial::Response ScriptedSerial::Bytes(const std::vector<uint8_t>& bytes, uint32_t firstAt,
                                               uint32_t gap)
{
    Response response;
    response.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i)
        response.push_back({bytes[i], firstAt + static_cast<uint32_t>(i) * gap});
    return response;
}

int ScriptedSerial::Count(const std::string& event) const
{
    return static_cast<int>(std::count(Events.begin(), Events.end(), event));
}

namespace {
// Tick comparisons that stay right across a wrap of the counter.
bool NotLater(uint32_t a, uint32_t b) { return static_cast<int32_t>(b - a) >= 0; }
} // namespace

void ScriptedSerial::Queue::clear()
{
    bytes_.clear();
    read_ = 0;
}

// Most writes land after all that is on its way and cost no more than their own bytes; only bytes
// that overtake late ones are merged, in place.
void ScriptedSerial::Queue::Add(std::vector<TimedByte>& landing)
{
    // Strictly earlier, also across the wrap: 0xFFFFFFF0 comes before 0x10, as their difference is
    // negative when signed. Equal times are not "before", which lets the stable sort keep written
    // order.
    const auto before = [](const TimedByte& a, const TimedByte& b) { return !NotLater(b.At, a.At); };
    if (!std::is_sorted(landing.begin(), landing.end(), before))
        std::stable_sort(landing.begin(), landing.end(), before);
    // The bytes already read go first, so that the merge below sees only waiting ones.
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(read_));
    read_ = 0;
    const size_t waiting = bytes_.size();
    bytes_.insert(bytes_.end(), landing.begin(), landing.end());
    const auto first = bytes_.begin() + static_cast<std::ptrdiff_t>(waiting);
    // With 10 and 50 waiting, new bytes at 20 and 30 start before 50 and are merged to 10, 20, 30,
    // 50. On equal times the merge leaves the waiting byte in front.
    if (waiting > 0 && first != bytes_.end() && before(*first, *std::prev(first)))
        std::inplace_merge(bytes_.begin(), first, bytes_.end(), before);
}

ScriptedSerialDevice::~ScriptedSerialDevice() { Close(); }

bool ScriptedSerialDevice::Probe(const PortRef& port)
{
    const int portNumber = port.Number;
    line_.Probes.push_back(portNumber);
    // A port that a device of this same line has open also counts as taken.
    return line_.Available.count(portNumber) && !line_.TakenByOthers.count(portNumber) &&
           !line_.HeldByUs.count(portNumber);
}

bool ScriptedSerialDevice::Open(const PortRef& port)
{
    const int portNumber = port.Number;
    // Logged before the checks, so a refused open shows up in Events too.
    line_.Events.push_back("open " + std::to_string(portNumber));
    if (port_ != 0 || !line_.Available.count(portNumber) || line_.TakenByOthers.count(portNumber) ||
        line_.HeldByUs.count(portNumber))
        return false;
    port_ = portNumber;
    line_.HeldByUs.insert(portNumber);
    // Each successful open starts again at 9600 and drops bytes still under way from an earlier
    // session; replies not yet triggered stay in the script.
    line_.Line = LineSettings{9600, 8, 0, 0};
    line_.Incoming.clear();
    return true;
}

void ScriptedSerialDevice::Close()
{
    // A second close, such as the destructor's after an explicit one, logs no event. Vanished is
    // not asked here, so a lost port can still be released.
    if (port_ == 0)
        return;
    line_.Events.push_back("close");
    line_.HeldByUs.erase(port_);
    port_ = 0;
}

bool ScriptedSerialDevice::GetLine(LineSettings& line)
{
    if (!Usable())
        return false;
    line = line_.Line;
    return true;
}

bool ScriptedSerialDevice::SetLine(const LineSettings& line)
{
    if (!Usable())
        return false;
    line_.LinesSet.push_back(line);
    // Worked out before Line is overwritten, since the policy needs the current rate. The call
    // succeeds even if the port keeps another rate; only GetLine shows that, while LinesSet holds
    // what was asked.
    const uint32_t rate =
        line_.RatePolicy ? line_.RatePolicy(line.BaudRate, line_.Line.BaudRate) : line.BaudRate;
    line_.Line = line;
    line_.Line.BaudRate = rate;
    return true;
}

void ScriptedSerialDevice::SetDTR(bool on)
{
    if (Usable())
        line_.Events.push_back(on ? "dtr 1" : "dtr 0");
}

void ScriptedSerialDevice::SetRTS(bool on)
{
    if (Usable())
        line_.Events.push_back(on ? "rts 1" : "rts 0");
}

void ScriptedSerialDevice::PurgeInput()
{
    if (!Usable())
        return;
    line_.Events.push_back("purge in");
    // Only what has landed is in the buffer; later bytes are still on the wire. The bytes are in
    // landing order, so the landed ones are those in front.
    while (!line_.Incoming.empty() && NotLater(line_.Incoming.front().At, line_.Clock.Now))
        line_.Incoming.pop_front();
}

void ScriptedSerialDevice::PurgeOutput()
{
    if (Usable())
        line_.Events.push_back("purge out");
}

long ScriptedSerialDevice::Write(const uint8_t* data, size_t count)
{
    if (!Usable())
        return -1;
    // A stalled write takes no bytes and uses up no reply, so the retry still gets the one meant
    // for it.
    if (line_.StalledWrites > 0) {
        --line_.StalledWrites;
        line_.Events.push_back("write stalled");
        return 0;
    }
    const uint32_t now = line_.Clock.Now;
    line_.Writes.emplace_back(data, data + count);
    line_.Events.push_back("write " + std::to_string(count));
    std::vector<ScriptedSerial::TimedByte> landing;
    const size_t replyBytes = line_.Responses.empty() ? 0 : line_.Responses.front().size();
    landing.reserve((line_.Echo ? count : 0) + replyBytes);
    if (line_.Echo)
        for (size_t i = 0; i < count; ++i)
            landing.push_back({data[i], now});
    if (!line_.Responses.empty()) {
        // Turns the reply's relative times into clock times: a byte at 5 written for at tick 100
        // lands at 105. The echo was added first, so it is read first when both land together.
        for (const ScriptedSerial::TimedByte& b : line_.Responses.front())
            landing.push_back({b.Value, now + b.At});
        line_.Responses.pop_front();
    }
    line_.Incoming.Add(landing);
    return static_cast<long>(count);
}

long ScriptedSerialDevice::Read(uint8_t* data, size_t max)
{
    if (!Usable())
        return -1;
    size_t n = 0;
    while (n < max && !line_.Incoming.empty() && NotLater(line_.Incoming.front().At, line_.Clock.Now)) {
        data[n++] = line_.Incoming.front().Value;
        line_.Incoming.pop_front();
    }
    return static_cast<long>(n);
}

bool ScriptedSerialDevice::WaitReadable(uint32_t ms)
{
    if (!Usable())
        return false;
    VirtualClock& clock = line_.Clock;
    // The clock jumps exactly to the landing, or stays put if the byte is already there.
    if (!line_.Incoming.empty() && NotLater(line_.Incoming.front().At, clock.Now + ms)) {
        if (!NotLater(line_.Incoming.front().At, clock.Now))
            clock.Now = line_.Incoming.front().At;
        return true;
    }
    // Nothing lands within ms: a fast-forward stops short of the next byte, so a waiter that
    // looks at its time-out between waits still takes or refuses that byte as it would have.
    uint32_t step = std::max(ms, line_.IdleStep);
    // With ms 10, IdleStep 1000 and a byte due in 300, the step is 299. The byte is known to be
    // more than ms away, so this never shortens the wait asked for.
    if (!line_.Incoming.empty())
        step = std::max(ms, std::min(step, line_.Incoming.front().At - clock.Now - 1));
    clock.Advance(step);
    return false;
}
