#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class FirmwareImage;

// How a download ended, for the front ends to map (the command-line tool to exit codes). The user
// has already seen every message by then.
enum class DownloadOutcome {
    Finished,   // "Загрузка окончена." shown
    Error,      // a link, status or file error shown
    Mismatch,   // the image or the device is not the one expected
    Cancelled,  // no message
    Refused,    // another download runs on the link
    NoAnswer,   // the wait limit passed without an answer; no message unless replies came late
    NoFile,     // no file name given: nothing done, no message
    PortLost,   // the port vanished after the bootloader answered; the message shown
    Withheld,   // the caller's BeforeWriting said no: nothing written or erased; its message shown
};

// What a run learnt of the device and did to it, for front ends that keep a record of each one.
struct DownloadReport {
    bool Answered = false;                  // the bootloader answered: a device was there
    std::optional<uint16_t> DeviceType;     // the type (244, 252) or type code (240) it reported
    std::optional<uint16_t> DeviceVersion;  // 244, 252
    std::optional<std::array<uint8_t, 6>> DeviceHead;  // 241: its own first program bytes
    uint32_t PagesWritten = 0;
};

struct DownloadOptions {
    // How long to wait for the bootloader, in ms from the first Identify; none: until cancelled.
    std::optional<uint32_t> WaitLimitMs;
    // An image that the caller has already read and checked: the file is then not read again,
    // and its name only names it in messages.
    const FirmwareImage* Image = nullptr;
    // Filled in as the run goes, when given.
    DownloadReport* Report = nullptr;
    // Refuse, once the page size is known, an image with program past its last whole page, which
    // would otherwise be finished with that part never written. The front ends ask for it; the
    // library's own procedures leave it off and send the whole pages only.
    bool RefusesProgramPastPages = false;
    // The command-line tool's fuller texts: a type or version mismatch names what differs with
    // both numbers, and the closing message says what the device confirmed. The window program
    // keeps its own short ones.
    bool TellsDetails = false;
    // A whole sentence that tells how this program is set to another port type, for a line that
    // gives no echo; empty: none.
    std::string PortTypeAdvice{};
    // Asked once the device is identified and accepted, before the first request that writes or
    // erases: false leaves the device as it was and ends the download as Withheld. The caller
    // tells why.
    std::function<bool()> BeforeWriting = {};
};
