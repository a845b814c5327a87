/*
 * Turns the record of one board into a line of CSV text. The row builder gathers the fields in an
 * array and passes each through the quoting, while the header is a fixed literal, so a column
 * added to one has to be added at the same place in the other.
 */
#include "cli/board_record.h"

#include <cstdio>

std::string CsvField(std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(text);
    std::string quoted = "\"";
    for (const char c : text) {
        // A quote inside the field is doubled: a"b becomes "a""b".
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string CsvHeader()
{
    return "time,port,device path,variant,device type,device version,image,image sha256,pages written,"
           "outcome,message,seconds,write seconds,code\r\n";
}

std::string CsvRow(const BoardRecord& r)
{
    // Stays empty when the device told no version; otherwise six characters, such as 0x0102, and
    // the terminator fit.
    char version[8] = "";
    if (r.DeviceVersion)
        std::snprintf(version, sizeof version, "0x%04X", *r.DeviceVersion);
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", r.Seconds);
    char writeSeconds[32] = "";
    if (r.WriteSeconds)
        std::snprintf(writeSeconds, sizeof writeSeconds, "%.1f", *r.WriteSeconds);
    const std::string fields[] = {
        r.Time,
        r.Port,
        r.DevicePath,
        std::to_string(r.Variant),
        r.DeviceType ? std::to_string(*r.DeviceType) : "",
        version,
        r.ImagePath,
        r.ImageSha256,
        std::to_string(r.PagesWritten),
        r.Outcome,
        r.Message,
        seconds,
        writeSeconds,
        r.Code,
    };
    std::string row;
    for (const std::string& field : fields) {
        // The first field is known by its address, so commas stand only between fields.
        if (&field != fields)
            row += ',';
        row += CsvField(field);
    }
    return row + "\r\n";
}
