#include "veilrun/Auto.h"

#include "veilrun/Scheduler.h"

#include <algorithm>
#include <cmath>

namespace veilrun {
namespace {

// The first point at or after x of the lattice through `from` spaced `unit` apart.
double atOrAfter(double x, double from, double unit)
{
    return from + std::ceil((x - from - kBoundarySlack) / unit) * unit;
}

// Boundaries placed from the count: runs of bars start at the next bar line, beats and half bars
// lie on the host's own. keepApartFrom: the pass clock of the last press, which the first new
// boundary keeps at least half a length away from (a grid found just after Auto pressed on its
// own clock).
void place(AutoState& s, double unit, double secondsPerBeat, double now, bool keepApart)
{
    const double grain = std::min(unit, kBeatsPerBar);
    s.anchor = atOrAfter(s.count, 0.0, grain);
    const double untilSeconds = (s.anchor - s.count) * secondsPerBeat;
    if (keepApart && now + untilSeconds - s.lastPressAt < 0.5 * unit * secondsPerBeat)
        s.anchor += grain;
    s.next = s.anchor;
}

}  // namespace

AutoPress autoStep(AutoState& s, int every, int wipe, double now, float uNow, const TempoFrame& tempo)
{
    AutoPress out;
    every = std::min(std::max(every, 0), kAutoEveryCount - 1);
    const bool set = every != s.every;
    s.every = every;
    const double step = std::max(0.0, now - s.lastNow);
    s.lastNow = now;
    if (every == kAutoOff)
        return out;

    const double unit = kAutoEveryBeats[every];
    const double bpm = tempo.live || tempo.bpm > 0.0f ? double(tempo.bpm) : kAutoDefaultBpm;
    const double secondsPerBeat = 60.0 / bpm;
    const double before = s.count;
    bool sameGrid = !set;
    if (tempo.live) {
        s.count = tempo.beat + tempo.gridOffset;
        if (set || !s.onHostGrid) {
            // Set, or the host's grid found: the first boundary on it from here.
            place(s, unit, secondsPerBeat, now, !set);
            sameGrid = false;
        } else if (tempo.gridMoved) {
            // The transport moved: the next boundary of the same run on the grid where it is now.
            s.next = atOrAfter(s.count, s.anchor, unit);
            sameGrid = false;
        }
        s.onHostGrid = true;
    } else if (set) {
        // No tempo: the first boundary now, the next a length later on the pass clock.
        s.count = 0.0;
        s.anchor = s.next = 0.0;
        s.onHostGrid = false;
    } else {
        // No tempo (any more): on from the last count at the tempo last handed over.
        s.count += step / secondsPerBeat;
        s.onHostGrid = false;
    }
    if (set)
        s.cycle = 0;

    if (s.count < s.next - kBoundarySlack)
        return out;
    // A boundary reached: at most a frame ago, on the same grid.
    const double lateBeats = sameGrid ? std::min(std::max(s.count - s.next, 0.0), std::max(s.count - before, 0.0)) : 0.0;
    out.secondsLate = lateBeats * secondsPerBeat;
    out.boundaryBeat = tempo.beat - lateBeats;
    s.next = s.anchor + (std::floor((s.count - s.anchor + kBoundarySlack) / unit) + 1.0) * unit;
    s.lastPressAt = now - out.secondsLate;

    wipe = std::min(std::max(wipe, 0), kAutoWipeCount - 1);
    if (wipe < kKinds) {
        out.kinds[size_t(wipe)] = true;
    } else if (wipe == kAutoAll) {
        out.kinds.fill(true);
    } else if (wipe == kAutoRandom) {
        out.kinds[size_t(randomKind(uNow))] = true;
    } else {
        out.kinds[size_t(kCycleOrder[size_t(s.cycle)])] = true;
        s.cycle = (s.cycle + 1) % kKinds;
    }
    return out;
}

}  // namespace veilrun
