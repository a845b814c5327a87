/*
 * Spoils replies in place, each fault shown using up one step of its counter.
 */
#include "sim/sim_faults.h"

namespace {

bool Take(int& counter)
{
    if (counter <= 0)
        return false;
    --counter;
    return true;
}

}  // namespace

void SimFaults::SpoilReply(Bytes& reply)
{
    if (reply.size() < 6)
        return;
    if (Take(ZeroHeader)) {
        reply[1] = reply[2] = reply[3] = 0;
        ResealFrame(reply);
    }
    if (Take(ShortLength)) {
        reply[0] = 5;
        ResealFrame(reply);
    }
    // Comes last, since a reseal after it would make the checksum good again.
    if (Take(BadChecksum))
        ++reply.back();
}
