#include "platform/local_time.h"

LocalTime ToLocalTime(std::time_t t)
{
    LocalTime local{};
    localtime_s(&local.Fields, &t);
    // The local fields read as UTC give the offset, daylight saving included.
    std::tm fields = local.Fields;
    local.OffsetMinutes = static_cast<long>((_mkgmtime(&fields) - t) / 60);
    return local;
}
