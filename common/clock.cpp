/*
 * Sends tick counts and sleeps to the installed clock, or to the steady clock when none is set.
 * The installed clock is borrowed and must outlive its use.
 */
#include "common/clock.h"

#include <chrono>
#include <thread>

namespace {
SteadyClock steadyClock;
Clock* current = nullptr;
}  // namespace

void SetClock(Clock* clock) { current = clock; }

Clock& CurrentClock() { return current ? *current : steadyClock; }

uint32_t TickMs() { return CurrentClock().TickCount(); }

void SleepMs(uint32_t ms) { CurrentClock().Sleep(ms); }

uint32_t SteadyClock::TickCount()
{
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    // Keeping the low 32 bits gives the wrap that TicksSince allows for.
    return static_cast<uint32_t>(ms);
}

void SteadyClock::Sleep(uint32_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void VirtualClock::Sleep(uint32_t ms)
{
    Sleeps.push_back(ms);
    Now += ms;
}

// Nested scopes must end in reverse order.
ScopedClock::ScopedClock(Clock& clock) : previous_(current) { current = &clock; }

ScopedClock::~ScopedClock() { current = previous_; }
