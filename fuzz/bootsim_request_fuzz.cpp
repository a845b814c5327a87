// Any bytes as what bootsim receives on its line: cut into requests as they arrive in reads of any
// size, and each request answered by the bootloader's state machine.
//
// Input: byte 0 is the size of the reads the line delivers (0 stands for 256); byte 1 sets the
// device: bits 0-1 the 240's type code (and so its page size), bits 2-3 busy replies, bit 4 an
// Identify left unanswered, bit 5 a failing status for the first write of the first page, bit 6
// the next board after every Finish. The rest is the byte stream, one request every millisecond.

#include "fuzz/fuzz_check.h"
#include "sim/boot_machine.h"
#include "sim/sim_frame.h"
#include "sim/sim_variant.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <vector>

namespace {

std::vector<Bytes> Frames(const uint8_t* data, size_t size, size_t readSize)
{
    RequestAssembler assembler;
    std::vector<Bytes> frames;
    for (size_t at = 0; at < size; at += readSize)
        assembler.Feed(data + at, std::min(readSize, size - at), frames);
    return frames;
}

void CheckRequest(const Bytes& raw)
{
    const size_t expected = raw.front() == 0 ? 256 : raw.front();
    FuzzCheck(raw.size() == expected, "a request cut at the wrong length");
    const SimFrame frame = DecodeRequest(raw);
    const unsigned sum = std::accumulate(raw.begin(), raw.end(), 0u);
    FuzzCheck(frame.SumOk == ((sum & 0xFF) == 0), "the request's checksum test is wrong");
    FuzzCheck(frame.Payload().size() + 6 == std::max<size_t>(raw.size(), 6),
              "the payload is not the frame's middle");
}

BootMachine MachineFor(uint8_t setting)
{
    static constexpr uint16_t typeCodes[] = {663, 916, 2195, 7829};
    BootSimOptions options;
    options.Answers[240].TypeCode = typeCodes[setting & 0x03];
    BootMachine machine(options);
    SimFaults& faults = machine.Faults();
    faults.Busy = (setting >> 2) & 0x03;
    faults.IgnoreIdentify = (setting >> 4) & 0x01;
    if (setting & 0x20)
        faults.WriteStatus[{0, 1}] = {0x01, 0};
    if (setting & 0x40)
        machine.SwapAfterFinish(std::chrono::milliseconds(0), {});
    return machine;
}

// A reply is a whole frame with a good sum, from the address asked (the query's own address for
// the device query); a page written has the size of its variant's pages.
void CheckReply(const BootMachine& machine, const SimFrame& request, const Bytes& reply, uint8_t queryAddress)
{
    FuzzCheck(reply.size() >= 6 && reply.size() <= 256, "a reply of a length no frame has");
    FuzzCheck(reply.front() == (reply.size() == 256 ? 0 : reply.size()), "a reply whose length byte lies");
    const SimFrame decoded = DecodeRequest(reply);
    FuzzCheck(decoded.SumOk, "a reply with a wrong checksum");
    FuzzCheck(decoded.Marker == 1, "a reply without its marker");
    FuzzCheck(decoded.Address == (request.IsQuery() ? queryAddress : request.Address),
              "a reply from another address than the one asked");
    if (request.Command != cmdWritePage || decoded.Command != 0)
        return;
    const Bytes where = request.Payload();
    uint32_t pageAddress = 0;
    for (size_t i = 0; i < where.size() && i < 4; ++i)
        pageAddress |= uint32_t{where[i]} << (8 * i);
    const auto page = machine.Flash().Page(pageAddress);
    if (!page)
        return;  // a failing status leaves the page unwritten
    const auto identity = machine.Options().Answers.at(request.Address);
    FuzzCheck(page->size() == FindVariant(request.Address, identity.TypeCode)->PageSize,
              "a page written with another size than its variant's");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const size_t readSize = data[0] == 0 ? 256 : data[0];
    const std::vector<Bytes> frames = Frames(data + 2, size - 2, readSize);
    FuzzCheck(frames == Frames(data + 2, size - 2, size), "the requests depend on how the reads cut them");

    BootMachine machine = MachineFor(data[1]);
    const uint8_t queryAddress = machine.Options().QueryAddress;
    auto now = std::chrono::steady_clock::time_point{};
    for (const Bytes& raw : frames) {
        CheckRequest(raw);
        const SimFrame request = DecodeRequest(raw);
        now += std::chrono::milliseconds(1);
        if (const auto reply = machine.Receive(request, now))
            CheckReply(machine, request, reply->Frame, queryAddress);
    }
    return 0;
}
