/*
 * Fills the fields with localtime_r and turns its tm_gmtoff, in seconds, into minutes.
 */
#include "platform/local_time.h"

LocalTime ToLocalTime(std::time_t t)
{
    LocalTime local{};
    localtime_r(&t, &local.Fields);
    local.OffsetMinutes = local.Fields.tm_gmtoff / 60;
    return local;
}
