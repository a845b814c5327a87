/*
 * Cuts incoming bytes into requests, decodes them and builds sealed replies, all on the rule that
 * a good frame adds up to 0 modulo 256.
 */
#include "sim/sim_frame.h"

namespace {
constexpr size_t HeaderSize = 5;
constexpr size_t MinFrame = HeaderSize + 1;
}  // namespace

Bytes SimFrame::Payload() const
{
    if (Raw.size() <= MinFrame)
        return {};
    return Bytes(Raw.begin() + HeaderSize, Raw.end() - 1);
}

SimFrame DecodeRequest(const Bytes& raw)
{
    SimFrame f;
    f.Raw = raw;
    if (raw.size() >= MinFrame) {
        f.Address = raw[1];
        f.Marker = static_cast<uint16_t>(raw[2] | raw[3] << 8);
        f.Command = raw[4];
        // The sum takes in the checksum byte itself, so a good frame gives 0.
        f.SumOk = FrameChecksum(raw.data(), raw.size()) == 0;
    }
    return f;
}

uint8_t FrameChecksum(const uint8_t* data, size_t count)
{
    unsigned sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum += data[i];
    // A sum of 0x105 gives 0xFB, and the two add up to 0x200, whose low byte is 0.
    return static_cast<uint8_t>(-sum);
}

void ResealFrame(Bytes& frame)
{
    if (!frame.empty())
        frame.back() = FrameChecksum(frame.data(), frame.size() - 1);
}

Bytes BuildReply(uint8_t address, uint8_t status, const Bytes& payload)
{
    Bytes frame{0, address, 1, 0, status};
    frame.insert(frame.end(), payload.begin(), payload.end());
    frame.push_back(0);
    // Counts the whole frame: 6 without payload; with 250 payload bytes, 256 is stored as 0.
    frame[0] = static_cast<uint8_t>(frame.size());
    ResealFrame(frame);
    return frame;
}

void RequestAssembler::Feed(const uint8_t* data, size_t count, std::vector<Bytes>& frames)
{
    for (size_t i = 0; i < count; ++i) {
        const uint8_t b = data[i];
        if (pending_.empty()) {
            expected_ = b == 0 ? 256 : b;
            if (expected_ < MinFrame)
                continue;
        }
        pending_.push_back(b);
        if (pending_.size() == expected_) {
            frames.push_back(std::move(pending_));
            // A moved-from vector has no promised content, and the next byte is taken as a length
            // only when this one is empty.
            pending_.clear();
        }
    }
}
