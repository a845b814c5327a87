#pragma once

#include <chrono>

// What a test case has left of its CTest time-out (60 s), less a margin for its tear-down, to
// bound each of its steps: a step that hangs fails as itself, with its message, before CTest
// kills the case without a word.
class CaseBudget {
public:
    using Clock = std::chrono::steady_clock;

    explicit CaseBudget(std::chrono::seconds total = std::chrono::seconds(50)) : end_(Clock::now() + total) {}

    std::chrono::milliseconds Left() const
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end_ - Clock::now());
        return left.count() > 0 ? left : std::chrono::milliseconds(0);
    }

private:
    Clock::time_point end_;
};
