/*
 * Formats a moment as ISO 8601 from the fields and offset that ToLocalTime gives.
 */
#include "platform/local_time.h"

#include <cstdio>
#include <cstdlib>

std::string LocalTimeIso8601(std::chrono::system_clock::time_point when)
{
    const LocalTime local = ToLocalTime(std::chrono::system_clock::to_time_t(when));
    const std::tm& f = local.Fields;
    // The sign is printed apart, so the split works on the absolute value: -210 minutes become
    // "-03:30".
    const long offset = std::labs(local.OffsetMinutes);
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", f.tm_year + 1900, f.tm_mon + 1,
                  f.tm_mday, f.tm_hour, f.tm_min, f.tm_sec, local.OffsetMinutes < 0 ? '-' : '+', offset / 60,
                  offset % 60);
    return text;
}
