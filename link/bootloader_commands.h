#pragma once

#include "common/text.h"
#include "link/boot_command.h"
#include "link/bootloader_variant.h"

#include <array>
#include <cstdint>
#include <functional>
#include <span>

class LinkSession;
class TZr_RS;
struct DownloadReport;

// Reply time-outs (ms) shared by every variant.
constexpr uint16_t IdentifyTimeout = 100;
constexpr uint16_t EraseTimeout = 4000;
constexpr uint16_t LoadPieceTimeout = 500;
// Pause between two WritePage attempts.
constexpr uint32_t WritePageRetryPause = 50;

// Raises, as LinkError, the failure that a WritePage status means: flag bit 0 before bit 1,
// then result codes 1..4; 0 and 5..255 are success. readResult is called only when neither
// flag bit 0 nor bit 1 is set, since the result byte means nothing otherwise. In the session's language.
void TestWritePageStatus(const LinkSession& session, const BootloaderVariant& variant, uint8_t flags,
                         const std::function<uint8_t()>& readResult);

// The requests of one bootloader over one link. Each sets its reply time-out before it is sent;
// every failure arrives as LinkError. The reply readers take their fields from the last reply,
// and a reply too short for them fails as an exchange error instead of yielding stale bytes.
class BootloaderCommands {
public:
    BootloaderCommands(TZr_RS& link, const BootloaderVariant& variant);

    const BootloaderVariant& Variant() const { return variant_; }
    TZr_RS& Link() { return link_; }
    // Where the download on this link speaks and keeps time.
    LinkSession& Session();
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
