// What a MIDI controller or clock may send: a stream of events as JACK or ALSA hand them to play
// (whole or cut short, data bytes without their status as running status sends them, system
// exclusive of any length, clock bytes among them), each to the MIDI clock when its status byte is
// the clock's, else to the controls, as MidiInput routes them. Each event is a length byte and
// that many bytes; a time step byte before each clock event moves the clock on.
#include "ControlFuzzing.h"

#include "host/control/MidiClock.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace fuzzing;
    if (size < 1)
        return 0;
    Show show;
    if (data[0] < table().size() && !table()[data[0]].isText())
        show.map.learn(data[0]);
    double now = 100;
    host::MidiClockSource clock([&now] { return now; });
    for (size_t at = 1; at < size;) {
        const size_t length = data[at++];
        const std::vector<unsigned char> event(data + at, data + std::min(size, at + length));
        at += event.size();
        if (!event.empty() && host::MidiClock::takes(event[0])) {
            // A step in 1/256 s before the clock's message (0: the same instant as the last).
            now += at < size ? data[at++] / 256.0 : 0;
            clock.receive(event.data(), event.size(), now);
            host::Tempo tempo;
            if (clock.poll(now, &tempo) && !(tempo.valid() && tempo.bpm > 0 && std::isfinite(tempo.downbeat)))
                fail("a MIDI clock told a tempo of " + std::to_string(tempo.bpm) + " BPM");
            continue;
        }
        show.apply(show.map.midi(event).action);
    }
    show.checkMappingsReadBack();
    return 0;
}
