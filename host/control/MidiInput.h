// MIDI in (RtMidi): one input port, read without blocking once a display frame. The MIDI system is
// a JACK server when one is running, else the ALSA sequencer.
#pragma once

#include <memory>
#include <string>
#include <vector>

class RtMidiIn;

namespace host {

class MidiInput {
public:
    // The first input port whose name contains `port` (any case), or the port with that number;
    // throws host::Error when there is no MIDI system or no such port, naming the ports there are.
    explicit MidiInput(const std::string& port);
    ~MidiInput();
    MidiInput(const MidiInput&) = delete;
    MidiInput& operator=(const MidiInput&) = delete;

    // The messages that arrived since the last call, oldest first, status byte first.
    std::vector<std::vector<unsigned char>> receive();
    // "JACK port sender:out", for the line that says what play listens to.
    const std::string& description() const { return description_; }

private:
    std::unique_ptr<RtMidiIn> in_;
    std::string description_;
    std::string warning_;  // RtMidi's last warning, kept from standard error
};

}  // namespace host
