// MIDI in, for a controller that may come and go during a show. Where a JACK server runs, play has
// its own JACK client and input port ("veilrun-host:in"), registered at once so that any source
// can be connected to it; else the ALSA sequencer through RtMidi, with a port of its own as well.
// A thread of its own looks about once a second for a source named as asked and connects it, and
// notices when the source or the MIDI system goes away and comes back: the display frame never
// waits for it. Each message arrives with the time it came in; the MIDI clock's go straight to a
// sink of their own as they arrive.
#pragma once

#include "host/control/PortWatcher.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace host {

// One MIDI message: when it arrived and its bytes, status byte first.
struct MidiMessage {
    std::chrono::steady_clock::time_point at;
    std::vector<unsigned char> bytes;
};

// What the input has to say: a connection made (news) or lost (a warning), one line each time.
struct MidiNews {
    bool warning = false;
    std::string text;
};

class MidiBackend;

class MidiInput {
public:
    // Where the MIDI clock's messages (0xF8, Start, Continue, Stop, Song Position) go, on MIDI's own
    // thread as each arrives, with the steady clock's seconds at its arrival; without a sink they
    // are dropped. Every other message waits for receive().
    using ClockSink = std::function<void(const unsigned char* bytes, size_t size, double seconds)>;

    // Listens for the first source whose name contains `port` (any case), or the source with that
    // number; looks again every checkSeconds. The first look is made before the constructor
    // returns (a source there is connected, and news() says at once what was found). Never
    // throws: no MIDI system is news.
    explicit MidiInput(const std::string& port, ClockSink clock = {}, double checkSeconds = 1.0);
    ~MidiInput();
    MidiInput(const MidiInput&) = delete;
    MidiInput& operator=(const MidiInput&) = delete;

    // The messages that arrived since the last call, oldest first.
    std::vector<MidiMessage> receive();
    // What happened since the last call, oldest first.
    std::vector<MidiNews> news();

private:
    void look();
    void tell(bool warning, const std::string& text);

    const std::string wanted_;
    const ClockSink clock_;

    std::mutex backendMutex_;  // the backend in use, swapped by the watcher
    std::unique_ptr<MidiBackend> backend_;

    // The watcher's own state.
    std::string system_;     // "JACK" or "ALSA" while one answers, else empty
    std::string connected_;  // the source connected, empty for none
    bool toldNoSystem_ = false, toldWaiting_ = false;

    News<MidiNews> news_;
    PortWatcher watcher_;  // last: its thread stops before the rest goes
};

}  // namespace host
