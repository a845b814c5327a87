// Any bytes as what bootsim receives on its line: cut into requests as they arrive in reads of any
// size, decoded, and answered with the reply builder and its faults.
//
// Input: byte 0 is the size of the reads the line delivers (0 stands for 256); the rest is the
// byte stream.

#include "fuzz/fuzz_check.h"
#include "sim/sim_faults.h"
#include "sim/sim_frame.h"
#include "sim/sim_variant.h"

#include <algorithm>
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
    const Bytes payload = frame.Payload();
    FuzzCheck(payload.size() + 6 == std::max<size_t>(raw.size(), 6), "the payload is not the frame's middle");
    frame.IsQuery();

    const uint16_t typeCode = payload.size() >= 2 ? static_cast<uint16_t>(payload[0] | payload[1] << 8) : 663;
    const auto variant = FindVariant(frame.Address, typeCode);
    if (!variant)
        return;
    FuzzCheck(variant->PageSize > 0, "a variant without pages");
    SimIdentity identity;
    identity.McuType = raw.back();
    identity.TypeCode = typeCode;
    const Bytes reply = BuildReply(frame.Address, frame.Command, IdentifyPayload(frame.Address, identity));
    FuzzCheck(DecodeRequest(reply).SumOk, "a reply built with a wrong checksum");
    if (payload.size() >= 2)
        WriteStatusSucceeds(payload[0], payload[1]);

    // Every fault spoils a copy of it, each in turn.
    SimFaults faults;
    faults.ZeroHeader = faults.ShortLength = faults.BadChecksum = 1;
    Bytes spoiled = reply;
    faults.SpoilReply(spoiled);
    FuzzCheck(spoiled.size() == reply.size(), "a spoiled reply changed its size");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t readSize = data[0] == 0 ? 256 : data[0];
    const std::vector<Bytes> frames = Frames(data + 1, size - 1, readSize);
    FuzzCheck(frames == Frames(data + 1, size - 1, size), "the requests depend on how the reads cut them");
    for (const Bytes& raw : frames)
        CheckRequest(raw);
    return 0;
}
