#pragma once

#include "common/text.h"
#include "link/base_device.h"

#include <cstdint>
#include <string>

// Frame-buffer level: one fixed buffer holding the request being built (first half) and the
// last reply received (second half), with typed put and get operations.
class TZrBaseInterface : public TZrBaseDevice {
public:
    static constexpr int BufferSize = 4096;
    static constexpr int RequestAreaSize = 2048;
    static constexpr int ReplyOffset = 2048;  // reply offsets count from here
    static constexpr int ReplyAreaSize = BufferSize - ReplyOffset;

    using TZrBaseDevice::TZrBaseDevice;

    uint8_t Buffer[BufferSize] = {};
    int32_t RequestLength = 0;
    int32_t ReadIndex = 0;

    uint8_t* Reply() { return Buffer + ReplyOffset; }
    const uint8_t* Reply() const { return Buffer + ReplyOffset; }

    virtual bool CheckReplySum();
    virtual void ClearRequest();
    virtual void SealRequest();
    virtual void PutChar(char c) = 0;
    // A put that would leave no room for the checksum in the request area raises LinkError.
    virtual void PutByte(uint8_t b);
    virtual void PutWord(uint16_t w);
    virtual void PutDWord(uint32_t d);
    virtual void PutSingle(float f);
    virtual char GetChar() = 0;
    // A get past the end of the reply area raises LinkError.
    virtual uint8_t GetByte();
    virtual uint16_t GetWord();
    virtual uint32_t GetDWord();
    virtual float GetSingle();
    virtual double GetDouble();
    virtual std::string GetString();
    virtual void BeginRequest(uint8_t address, uint8_t command);
    virtual void Transact() = 0;
    virtual void TransactOnce() = 0;
    virtual void SendCommand(uint8_t address, uint8_t command);
    virtual int32_t QueryDevice(bool oneDeviceConfirmed);
    virtual void LoadProgramTyped(const std::string& fileName, bool checkType, double clockHz,
                                  uint16_t expectedType) = 0;
    virtual void LoadProgramKeepHead(const std::string& fileName) = 0;
    virtual void LoadProgramChecked(const std::string& fileName) = 0;

protected:
    // Sum modulo 256 of the first n reply bytes; false when n does not fit the reply area.
    bool ReplySumIsZero(int n) const;
    // Writes the length field and the checksum for a frame whose length field is lengthBytes wide;
    // a frame longer than that field carries raises LinkError.
    void Seal(int lengthBytes);
    // Bounds test for taking width bytes at ReadIndex; returns the buffer offset.
    int TakeReply(int width);
};

// Messages of the buffer-bounds failures.
constexpr TextKey RequestOverflowMessage = TextKey("link.request-overflow");
constexpr TextKey ReplyOverrunMessage = TextKey("link.reply-overrun");
