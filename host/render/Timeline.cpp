/*
 * Maps times typed by the user to frame numbers and turns a typed setting into an event on its
 * frame. timedSetting splits off the time, and frameFrom parses it and leaves the range check and
 * rounding to frameAt.
 */
#include "host/render/Timeline.h"

#include "host/core/Error.h"
#include "host/core/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace host {

int Timeline::frameFrom(const std::string& text, const std::string& what) const
{
    double seconds = 0;
    if (!parseNumber(text, &seconds) || seconds < 0)
        throw Error("bad time in " + what + ": " + range());
    return frameAt(seconds, text + " s", what);
}

int Timeline::frameAt(double seconds, const std::string& said, const std::string& what) const
{
    if (seconds > timeOf(frames - 1) + 1e-9)
        throw Error("bad time in " + what + ": " + said + " is after the last frame; " + range());
    // Rounds up: at 30 fps, 1.01 s gives 30.3 and lands on frame 31. The small slack keeps a
    // product a hair above 3 on frame 3.
    return std::min(frames - 1, int(std::ceil(seconds * fps - 1e-6)));
}

std::string Timeline::range() const
{
    char text[64];
    std::snprintf(text, sizeof text, "give seconds from 0 to %.3f, the last frame", timeOf(frames - 1));
    return text;
}

TimedEvent timedSetting(const Timeline& timeline, const std::vector<ParameterInfo>& table, const std::string& name,
                        const std::string& value)
{
    TimedEvent event;
    std::string untimed = value;
    const size_t at = value.rfind('@');
    // Without an '@', or for a text parameter, the value stays whole and the event keeps frame 0.
    if (at != std::string::npos && !findParameter(table, name).isText()) {
        event.frame = timeline.frameFrom(value.substr(at + 1), "--set " + quote(name + "=" + value));
        untimed = value.substr(0, at);
    }
    event.sets = parseSetting(table, name, untimed);
    return event;
}

}  // namespace host
