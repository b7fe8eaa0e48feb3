// The host's tempo as it last handed it over (beat info): a bpm and the position in a bar of four
// beats. A host may send it from a thread other than the one that draws, so it is handed over as
// one atomic word, with a count of the calls that brought it; the frame reads both without a lock.
#pragma once

#include <atomic>
#include <cstdint>

namespace fx {

// Tempi a host may hand over, beats a minute; anything else is not a tempo.
constexpr float kMinBpm = 20.0f;
constexpr float kMaxBpm = 999.0f;

// One valid beat-info call.
struct BeatCall {
    float bpm = 0.0f;       // beats a minute, kMinBpm..kMaxBpm
    float barPhase = 0.0f;  // position in the bar of four beats, 0..1
    uint32_t count = 0;     // valid calls so far (wraps); 0 while none has come
};

// A bpm kMinBpm..kMaxBpm and a bar phase 0..1, both finite.
bool validBeat(float bpm, float barPhase);

class HostBeat {
public:
    // Keeps a valid call; an invalid one changes nothing. Answers whether it was kept. Any thread.
    bool publish(float bpm, float barPhase);
    // The last valid call. A call landing during the read may be seen with the count before it:
    // it is counted on the next read.
    BeatCall latest() const;

private:
    std::atomic<uint64_t> packed_{0};  // bpm's bits high, barPhase's low
    std::atomic<uint32_t> count_{0};
};

}  // namespace fx
