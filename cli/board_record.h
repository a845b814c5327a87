#pragma once

#include "link/downloads/bootloader_table.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// What a production line records of one board: a row of the CSV log that quality control opens.
struct BoardRecord {
    std::string Time;  // ISO 8601 with the offset from UTC
    std::string Port;  // "COM5"
    std::string DevicePath;
    int Variant = DefaultBootloader().Address;
    std::optional<uint16_t> DeviceType;
    std::optional<uint16_t> DeviceVersion;
    std::string ImagePath;
    std::string ImageSha256;
    uint32_t PagesWritten = 0;
    std::string Outcome;  // finished, failed, mismatch, cancelled, no-answer
    std::string Message;
    double Seconds = 0;                  // from the start of the wait for the bootloader
    std::optional<double> WriteSeconds;  // from its answer to the board's end
    std::string Code;                    // what happened, for scripts: finished, port-busy, no-answer...
};

// The field quoted as RFC 4180 asks when it holds a comma, a quote or a line break.
std::string CsvField(std::string_view text);

// The header row and a record's row, each ending in CR LF.
std::string CsvHeader();
std::string CsvRow(const BoardRecord& record);
