// MIDI in (RtMidi): one input port, read without blocking once a display frame. The MIDI system is
// a JACK server when one is running, else the ALSA sequencer.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class RtMidiIn;

namespace host {

class MidiInput {
public:
    // The first input port whose name contains `port` (any case), or the port with that number;
    // throws host::Error when there is no MIDI system or no such port, naming the ports there are.
    // clock: where the MIDI clock's messages (0xF8, Start, Continue, Stop, Song Position) go, on
    // RtMidi's thread as each arrives, with the steady clock's seconds then; without it they are
    // dropped. Every other message waits for receive().
    using ClockSink = std::function<void(const unsigned char* bytes, size_t size, double seconds)>;
    explicit MidiInput(const std::string& port, ClockSink clock = {});
    ~MidiInput();
    MidiInput(const MidiInput&) = delete;
    MidiInput& operator=(const MidiInput&) = delete;

    // The messages that arrived since the last call, oldest first, status byte first.
    std::vector<std::vector<unsigned char>> receive();
    // "JACK port sender:out", for the line that says what play listens to.
    const std::string& description() const { return description_; }

private:
    static void arrived(double delta, std::vector<unsigned char>* message, void* self);

    std::unique_ptr<RtMidiIn> in_;
    ClockSink clock_;
    std::mutex mutex_;
    std::vector<std::vector<unsigned char>> waiting_;  // since the last receive()
    std::string description_;
    std::string warning_;  // RtMidi's last warning, kept from standard error
};

}  // namespace host
