#pragma once

#include "platform/port_info.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Median reply delay beyond the line time above which a run is worth a note.
constexpr double LatencyNoteThresholdMs = 4;

// When the replies of a run took notably longer than their time on the line: how much, what it
// cost, the usual cause (a USB adapter's latency timer) and how to lower it on this system.
// excessUs: each reply's time beyond its line time; lowLatency: whether the port took the
// low-latency request at open, where it has that setting.
std::optional<std::string> LatencyNote(const std::vector<int32_t>& excessUs, const PortInfo& port,
                                       std::optional<bool> lowLatency);
