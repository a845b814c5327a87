#pragma once

#include "common/text.h"
#include "link/boot_command.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

class TZr_RS;
struct DownloadReport;

// What a bootloader's Identify reply tells: the type and version that an image's trailer names
// (244, 252), a type code looked up in the type table (240), or the device's own first program
// bytes (241).
enum class IdentityReply { TypeVersion, TypeCode, DeviceHead };

// What sets one bootloader apart from the others. They share the command codes.
struct BootloaderVariant {
    uint8_t Address;             // the device address it answers to
    int IdentifyFields;          // bytes of identification that its Identify reply carries
    uint32_t BaudRate;           // 0: computed from the device clock
    uint32_t PageSize;           // 0: from the device type
    uint32_t PieceSize;          // 0: from the device type
    uint8_t PageAddressBytes;    // 4, or 3 for a 24-bit address
    bool AddsBaseAddress;        // the image trailer's BaseAddress is part of the page address
    uint32_t AddressOffset;      // added to every page address
    uint32_t AddressStep;        // page address advance per page; 0: the page size
    uint16_t WritePageTimeout;   // ms
    std::optional<uint16_t> FinishTimeout;  // none: the reply time-out last set stays
    bool ReadsStatus;            // WritePage replies carry flags and a result code
    int WritePageAttempts;
    std::optional<TextKey> ResultCode4Message;  // none where no status is read
    bool ReadsTrailer;           // the image ends in a trailer that names its type, version and base
    IdentityReply Identity;
};

// clang-format off
inline constexpr BootloaderVariant Bootloaders[] = {
    // addr id baud    page  piece bytes base   offset       step  write finish        status tries code 4 / trailer
    {244,  3,  19200,  2048, 32,  4,    true,  0,           2048, 800,  std::nullopt, true,  3,
     TextKey("link.write-failed-2"), true, IdentityReply::TypeVersion},
    {240,  3,  0,      0,    0,   3,    false, 0,           0,    1000, 100,          false, 1, std::nullopt, false,
     IdentityReply::TypeCode},
    {241,  12, 115200, 1536, 128, 3,    false, 0,           1024, 800,  100,          false, 1, std::nullopt, false,
     IdentityReply::DeviceHead},
    {252,  3,  115200, 4096, 32,  4,    true,  0x80000000u, 4096, 800,  100,          true,  3,
     TextKey("link.low-power-2"), true, IdentityReply::TypeVersion},
};
// clang-format on
inline constexpr const BootloaderVariant& Bootloader244 = Bootloaders[0];
inline constexpr const BootloaderVariant& Bootloader240 = Bootloaders[1];
inline constexpr const BootloaderVariant& Bootloader241 = Bootloaders[2];
inline constexpr const BootloaderVariant& Bootloader252 = Bootloaders[3];

// The row of the bootloader that answers to this address; nothing when none does.
constexpr const BootloaderVariant* FindBootloader(uint8_t address)
{
    for (const BootloaderVariant& variant : Bootloaders)
        if (variant.Address == address)
            return &variant;
    return nullptr;
}

// Reply time-outs (ms) shared by every variant.
constexpr uint16_t IdentifyTimeout = 100;
constexpr uint16_t EraseTimeout = 4000;
constexpr uint16_t LoadPieceTimeout = 500;
// Pause between two WritePage attempts.
constexpr uint32_t WritePageRetryPause = 50;

// Raises, as LinkError, the failure that a WritePage status means: flag bit 0 before bit 1,
// then result codes 1..4; 0 and 5..255 are success. readResult is called only when neither
// flag bit 0 nor bit 1 is set, since the result byte means nothing otherwise.
void TestWritePageStatus(const BootloaderVariant& variant, uint8_t flags,
                         const std::function<uint8_t()>& readResult);

// The requests of one bootloader over one link. Each sets its reply time-out before it is sent;
// every failure arrives as LinkError. The reply readers take their fields from the last reply,
// and a reply too short for them fails as an exchange error instead of yielding stale bytes.
class BootloaderCommands {
public:
    BootloaderCommands(TZr_RS& link, const BootloaderVariant& variant);

    const BootloaderVariant& Variant() const { return variant_; }
    TZr_RS& Link() { return link_; }
    const TZr_RS& Link() const { return link_; }

    // The geometry in force; the 240 bootloader takes it from the device type.
    uint32_t PageSize;
    uint32_t PieceSize;
    uint32_t PiecesPerPage() const { return PageSize / PieceSize; }

    // When set, the identity read and every page committed are recorded in it.
    DownloadReport* Report = nullptr;

    // An Identify counts as answered only with a reply that carries the variant's identification:
    // anything shorter (the request's own echo arriving late, for one) fails as an exchange error.
    void Identify();
    void Erase();
    // Sends the piece with this index: its position in the page, counted in pieces.
    void LoadPiece(uint8_t index, std::span<const uint8_t> piece);
    // Commits page pageIndex, with the variant's attempts and status test.
    void WritePage(uint32_t pageIndex, uint32_t baseAddress);
    void Finish();

    uint32_t PageAddress(uint32_t pageIndex, uint32_t baseAddress) const;

    // Readers of the Identify reply.
    struct TypeVersion {
        uint8_t McuType;
        uint16_t Version;
    };
    TypeVersion ReadTypeVersion();             // 244, 252
    uint16_t ReadTypeCode();                   // 240
    std::array<uint8_t, 6> ReadDeviceHead();   // 241: the device's own first program bytes

private:
    void SendWritePage(uint32_t pageIndex, uint32_t baseAddress);
    uint8_t TakeByte();
    uint16_t TakeWord();
    void NeedReply(int width) const;

    TZr_RS& link_;
    const BootloaderVariant& variant_;
};

// Status and reply messages.
constexpr TextKey LowPowerMessage = TextKey("link.low-power");
constexpr TextKey EraseFailedMessage = TextKey("link.erase-failed");
constexpr TextKey AddressError1Message = TextKey("link.address-error-1");
constexpr TextKey AddressError2Message = TextKey("link.address-error-2");
constexpr TextKey WriteFailedMessage = TextKey("link.write-failed");
constexpr TextKey ShortReplyMessage = TextKey("link.short-reply");
