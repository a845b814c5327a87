#pragma once

#include <cstdint>

// Where the fields of a frame sit, in the layout that the link's two flags select: the length
// field (one byte, two with LongLength), the address, the marker word (none with ShortHeader),
// the command of a request or the status of a reply, the payload, the checksum. With both flags a
// request leaves out the marker word while a reply keeps it.
struct FrameLayout {
    bool ShortHeader = false;
    bool LongLength = false;

    constexpr int LengthBytes() const { return LongLength ? 2 : 1; }
    constexpr int AddressOffset() const { return LengthBytes(); }

    constexpr int CommandOffset() const { return AddressOffset() + 1 + (ShortHeader ? 0 : 2); }
    constexpr int RequestPayloadOffset() const { return CommandOffset() + 1; }

    constexpr int StatusOffset() const { return AddressOffset() + 1 + (ShortHeader && !LongLength ? 0 : 2); }
    constexpr int ReplyPayloadOffset() const { return StatusOffset() + 1; }
    // Header and checksum: a reply without any field.
    constexpr int MinimumReply() const { return ReplyPayloadOffset() + 1; }

    // The bytes a frame carries beside its payload.
    constexpr uint32_t RequestOverhead() const { return static_cast<uint32_t>(RequestPayloadOffset() + 1); }
    constexpr uint32_t ReplyOverhead() const { return static_cast<uint32_t>(MinimumReply()); }

    // The frame length that the length field at the start of a frame says.
    constexpr int FrameLength(const uint8_t* frame) const { return LongLength ? frame[0] | (frame[1] << 8) : frame[0]; }
};
