// A host's beat grid for the tests that hand the effect beat info: a tempo that may change and a
// transport that may jump, on the test's exact clock.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

namespace rendertest {

// The host's beat grid: a tempo that may change, and a transport that may jump. Its beat count is
// 0 at time 0 (the downbeat); bars start at the multiples of 4.
struct Grid {
    struct Change {
        double at;  // seconds
        double bpm;
    };
    struct Jump {
        double at;     // seconds
        double beats;  // added to the count (negative: back, a clip looping)
    };
    std::vector<Change> tempo{{0.0, 120.0}};
    std::vector<Jump> jumps;

    double bpmAt(double t) const
    {
        double bpm = tempo.front().bpm;
        for (const Change& c : tempo)
            if (c.at <= t)
                bpm = c.bpm;
        return bpm;
    }
    // The beat count at time t, the transport's jumps included.
    double beatAt(double t) const
    {
        double beats = 0.0;
        for (size_t i = 0; i < tempo.size(); ++i) {
            const double from = tempo[i].at;
            const double to = i + 1 < tempo.size() ? tempo[i + 1].at : t;
            if (t > from)
                beats += (std::min(t, to) - from) * tempo[i].bpm / 60.0;
        }
        for (const Jump& j : jumps)
            if (j.at <= t)
                beats += j.beats;
        return beats;
    }
    // The time at which the count (without jumps after `after`) reaches `beat`, seconds.
    double timeOf(double beat, double after = 0.0) const
    {
        double lo = after, hi = after + 1000.0;
        for (int i = 0; i < 200; ++i) {
            const double mid = 0.5 * (lo + hi);
            (beatAt(mid) < beat ? lo : hi) = mid;
        }
        return hi;
    }
    float barPhaseAt(double t) const
    {
        const double b = beatAt(t) / 4.0;
        return float(b - std::floor(b));
    }
};

}  // namespace rendertest
