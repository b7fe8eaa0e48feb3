// A render's frames in time and the events on them: frame i at exactly i / fps, a --set or --press
// landing on the first frame at or after its time. What the user typed for a timed value is read
// here, checked against the plug-in's table and the frames there are.
#pragma once

#include "host/core/Parameters.h"

#include <string>
#include <vector>

namespace host {

// A --set or --press on the frame it lands on.
struct TimedEvent {
    int frame = 0;
    std::vector<Assignment> sets;  // a --set: the values it sends
    int button = -1;               // a --press: the button's index
};

// Frame i is at i / fps; an event lands on the first frame at or after its time.
struct Timeline {
    int frames = 0;
    double fps = 0;
    std::vector<TimedEvent> events;  // in frame order; equal frames in command-line order

    double timeOf(int frame) const { return frame / fps; }

    // The frame of the time written in `text`; throws host::Error naming `what` when it is no
    // time of a frame.
    int frameFrom(const std::string& text, const std::string& what) const;
    // The frame of a time in seconds (`said` as the user wrote it).
    int frameAt(double seconds, const std::string& said, const std::string& what) const;
    // "give seconds from 0 to ..., the last frame", for the errors above.
    std::string range() const;
};

// A --set NAME=VALUE[@SECONDS] as typed (name and value split at the first '='): its values, on
// frame 0 or the frame of its time. A text parameter's value is taken whole, '@' and all. Throws
// host::Error saying what does not read.
TimedEvent timedSetting(const Timeline& timeline, const std::vector<ParameterInfo>& table, const std::string& name,
                        const std::string& value);

}  // namespace host
