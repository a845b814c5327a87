#pragma once

#include <cstdint>
#include <vector>

// The millisecond tick counter and sleep behind a replaceable clock: a steady clock in the
// programs, a virtual one in tests so that time-outs are exact and instant.
class Clock {
public:
    virtual ~Clock() = default;
    virtual uint32_t TickCount() = 0;  // wraps after about 49.7 days
    virtual void Sleep(uint32_t ms) = 0;
};

// Passing nullptr restores the steady clock.
void SetClock(Clock* clock);
Clock& CurrentClock();

uint32_t TickMs();
void SleepMs(uint32_t ms);

// Milliseconds from start to now, right across a wrap of the counter.
inline uint32_t TicksSince(uint32_t start, uint32_t now) { return now - start; }

class SteadyClock : public Clock {
public:
    uint32_t TickCount() override;
    void Sleep(uint32_t ms) override;
};

class VirtualClock : public Clock {
public:
    explicit VirtualClock(uint32_t start = 0) : Now(start) {}

    uint32_t Now;
    std::vector<uint32_t> Sleeps;  // every Sleep, in order

    uint32_t TickCount() override { return Now; }
    void Sleep(uint32_t ms) override;
    void Advance(uint32_t ms) { Now += ms; }
};

class ScopedClock {
public:
    explicit ScopedClock(Clock& clock);
    ~ScopedClock();
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    Clock* previous_;
};
