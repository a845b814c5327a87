#pragma once

#include <chrono>
#include <ctime>
#include <string>

// The local time as ISO 8601 with its offset from UTC: 2026-12-16T09:30:05+03:00.
std::string LocalTimeIso8601(std::chrono::system_clock::time_point when);

// The system's part of it: the local calendar fields and their offset from UTC in minutes.
struct LocalTime {
    std::tm Fields;
    long OffsetMinutes;
};
LocalTime ToLocalTime(std::time_t t);
