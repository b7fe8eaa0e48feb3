// render --mix: a mixer's Mix value over the render's time, as keys VALUE@TIME (seconds, beat:N or
// bar:N), linear between keys and held before the first and after the last. Read once, placed on
// the render's tempo, and set before each frame whose value differs from the frame before.
#pragma once

#include "host/render/Timeline.h"

#include <functional>
#include <string>
#include <vector>

namespace host {

// One key as typed: a value at a time in seconds, or at a beat counted from 0 at the downbeat.
struct MixKey {
    double value = 0;  // 0..1
    double when = 0;   // seconds, or beats from the downbeat when onBeat
    bool onBeat = false;
    std::string typed;  // the key as written, for messages
};

// The keys of "VALUE@TIME,VALUE@TIME,..." in the order written; TIME is seconds (from 0),
// beat:N or bar:N (counted from 1, bars of four beats). Throws host::Error, one line, naming the
// key that does not read.
std::vector<MixKey> parseMixKeys(const std::string& text);

// The value over time: keys placed in seconds, linear between them, held outside them; two keys
// at one time make a cut.
class MixCurve {
public:
    // timeOfBeat: seconds of a beat counted from 0 at the downbeat; empty when the render has no
    // tempo, which a key on a beat or bar is refused for. Keys whose times go back are refused.
    MixCurve(const std::vector<MixKey>& keys, const std::function<double(double beat)>& timeOfBeat);

    double at(double seconds) const;

private:
    std::vector<std::pair<double, double>> points_;  // seconds, value; in time order
};

// The frames' sets of the parameter at index (the mixer's first): frame 0's value, and each later
// frame's where it differs from the frame before.
std::vector<TimedEvent> mixEvents(const MixCurve& curve, const Timeline& timeline, uint32_t index);

}  // namespace host
