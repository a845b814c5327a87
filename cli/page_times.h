#pragma once

#include "link/progress_window.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// The counts and times that the tool shows around the pages.

// "16 pages", "16 pages of 2048 bytes", in the plural form the language gives the count.
std::string PagesText(uint32_t pages);
std::string PagesOfSizeText(std::size_t pages, std::size_t pageSize);
// Before the pages: their count and size, and the time they take at the line rate.
std::string PlanLine(const PagePlan& plan);
// Beside the bar: pages done of all, bytes per second, time left (before the first page: a dash,
// and the time at the line rate).
std::string BarPagesText(const PagePlan& plan, uint32_t done, std::optional<double> bytesPerSecond,
                         std::optional<double> secondsLeft);
// After the last page: pages, bytes, seconds, bytes per second.
std::string SummaryLine(const PagePlan& plan, uint32_t done, double seconds);
