/*
 * Keeps one replaceable callback, built on first use; until one is set, ProcessMessages does
 * nothing.
 */
#include "common/pump.h"

#include <utility>

namespace {
std::function<void()>& Pump()
{
    static std::function<void()> pump;
    return pump;
}
}  // namespace

void SetMessagePump(std::function<void()> pump) { Pump() = std::move(pump); }

void ProcessMessages()
{
    if (Pump())
        Pump()();
}
