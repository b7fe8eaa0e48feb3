// What a user types for a timed value, a press or a mixer's keys: --set NAME=VALUE[@SECONDS],
// --press NAME@SECONDS and --mix VALUE@TIME,..., read against the parameter table and a render's
// frames as render reads them. What was typed reads to values its parameters hold on frames the render has,
// or is one error. The first byte picks the render's frame rate and length, and whether it has a
// tempo; the rest is what was typed.
#include "ControlFuzzing.h"

#include "host/core/Error.h"
#include "host/render/MixKeys.h"
#include "host/render/Timeline.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace fuzzing;
    if (size < 1)
        return 0;
    host::Timeline timeline;
    timeline.fps = 1 + data[0] % 120;
    timeline.frames = 1 + data[0] * 9;
    const std::string typed(reinterpret_cast<const char*>(data + 1), size - 1);

    // --set: the name up to the first '=', as the command line splits it.
    const size_t equals = typed.find('=');
    if (equals != std::string::npos) {
        try {
            const host::TimedEvent event = timedSetting(timeline, table(), typed.substr(0, equals), typed.substr(equals + 1));
            checkSets(event.sets);
            if (event.frame < 0 || event.frame >= timeline.frames)
                fail("a --set on frame " + std::to_string(event.frame) + " of " + std::to_string(timeline.frames));
        } catch (const host::Error&) {
        }
    }
    // --press: the button up to the last '@', a time after it.
    const size_t at = typed.rfind('@');
    if (at != std::string::npos) {
        try {
            const host::ParameterInfo& button = findButton(table(), typed.substr(0, at));
            const int frame = timeline.frameFrom(typed.substr(at + 1), "--press");
            if (button.type != abi::Event || frame < 0 || frame >= timeline.frames)
                fail("a --press of " + button.name + " on frame " + std::to_string(frame));
        } catch (const host::Error&) {
        }
    }
    // --mix: keys on the render's tempo (120 BPM) when it has one; Mix is the table's first number.
    try {
        const std::function<double(double)> timeOfBeat =
            data[0] % 2 ? std::function<double(double)>([](double beat) { return beat * 0.5; }) : nullptr;
        const host::MixCurve curve(host::parseMixKeys(typed), timeOfBeat);
        for (const host::TimedEvent& event : mixEvents(curve, timeline, 1)) {
            checkSets(event.sets);
            if (event.frame < 0 || event.frame >= timeline.frames)
                fail("a --mix key on frame " + std::to_string(event.frame) + " of " + std::to_string(timeline.frames));
        }
    } catch (const host::Error&) {
    }
    return 0;
}
