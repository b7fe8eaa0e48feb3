#include "fx/HostBeat.h"

#include <cmath>
#include <cstring>

namespace fx {
namespace {

uint32_t bitsOf(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

float floatOf(uint32_t u)
{
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

}  // namespace

bool validBeat(float bpm, float barPhase)
{
    // Written so that NaN fails every comparison.
    return std::isfinite(bpm) && std::isfinite(barPhase) && bpm >= kMinBpm && bpm <= kMaxBpm && barPhase >= 0.0f &&
           barPhase <= 1.0f;
}

bool HostBeat::publish(float bpm, float barPhase)
{
    if (!validBeat(bpm, barPhase))
        return false;
    packed_.store(uint64_t(bitsOf(bpm)) << 32 | bitsOf(barPhase), std::memory_order_release);
    count_.fetch_add(1, std::memory_order_acq_rel);
    return true;
}

BeatCall HostBeat::latest() const
{
    BeatCall call;
    // The count first: the value read after it is the counted call's or a newer one.
    call.count = count_.load(std::memory_order_acquire);
    const uint64_t packed = packed_.load(std::memory_order_acquire);
    call.bpm = floatOf(uint32_t(packed >> 32));
    call.barPhase = floatOf(uint32_t(packed));
    return call;
}

}  // namespace fx
