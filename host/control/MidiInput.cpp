#include "host/control/MidiInput.h"

#include "host/control/MidiClock.h"
#include "host/core/Error.h"
#include "host/core/Text.h"

#include <RtMidi.h>
#include <jack/jack.h>
#include <unistd.h>


namespace host {
namespace {

constexpr unsigned kQueue = 4096;  // messages RtMidi keeps between two frames
constexpr size_t kMostPerFrame = 4096;

void quiet(const char*) {}

// Whether a JACK server answers. libjack's own complaints about a missing server are silenced
// (here and for RtMidi's client): play says it in one line. No server is started.
bool jackRunning()
{
    jack_set_error_function(quiet);
    jack_set_info_function(quiet);
    jack_status_t status{};
    jack_client_t* client = jack_client_open("veilrun-host-probe", JackNoStartServer, &status);
    if (!client)
        return false;
    jack_client_close(client);
    return true;
}

// RtMidi's warnings would go to standard error as they come: the last one is kept instead.
void keepWarning(RtMidiError::Type, const std::string& text, void* kept) { *static_cast<std::string*>(kept) = text; }

}  // namespace

MidiInput::MidiInput(const std::string& port, ClockSink clock) : clock_(std::move(clock))
{
    RtMidi::Api api = RtMidi::UNSPECIFIED;
    if (jackRunning())
        api = RtMidi::UNIX_JACK;
    else if (access("/dev/snd/seq", R_OK | W_OK) == 0)
        api = RtMidi::LINUX_ALSA;
    else
        throw Error("MIDI: no MIDI system: no JACK server is running and there is no ALSA sequencer "
                    "(/dev/snd/seq)");
    const std::string system = api == RtMidi::UNIX_JACK ? "JACK" : "ALSA";
    std::string& warning = warning_;
    try {
        in_ = std::make_unique<RtMidiIn>(api, "veilrun-host", kQueue);
        in_->setErrorCallback(keepWarning, &warning);
        // Each message is taken as it arrives, so that a clock tick's time is its own and not the
        // next frame's. RtMidi drops timing messages unless asked: sysex and active sensing stay out.
        in_->setCallback(arrived, this);
        in_->ignoreTypes(true, false, true);
        std::vector<std::string> names;
        for (unsigned i = 0, n = in_->getPortCount(); i < n; ++i)
            names.push_back(in_->getPortName(i));
        unsigned chosen = unsigned(names.size());
        const bool number = !port.empty() && port.find_first_not_of("0123456789") == std::string::npos;
        for (unsigned i = 0; i < names.size() && chosen == names.size(); ++i)
            if (number ? std::to_string(i) == port : lower(names[i]).find(lower(port)) != std::string::npos)
                chosen = i;
        if (chosen == names.size()) {
            std::string list;
            for (size_t i = 0; i < names.size(); ++i)
                list += (i ? ", " : "") + std::to_string(i) + " " + quote(names[i]);
            const std::string wanted = number ? "number " + port : "named like " + quote(port);
            throw Error("MIDI: no " + system + " input port " + wanted +
                        (names.empty() ? "; there are none" : "; the ports: " + list));
        }
        in_->openPort(chosen, "in");
        if (!in_->isPortOpen())
            throw Error("MIDI: cannot open the " + system + " port " + quote(names[chosen]) +
                        (warning.empty() ? "" : ": " + warning));
        description_ = system + " port " + quote(names[chosen]);
    } catch (const RtMidiError& e) {
        throw Error("MIDI: " + system + ": " + e.getMessage());
    }
}

MidiInput::~MidiInput()
{
    in_.reset();  // RtMidi's thread stops calling in before what it calls into goes
}

void MidiInput::arrived(double, std::vector<unsigned char>* message, void* self)
{
    auto* input = static_cast<MidiInput*>(self);
    if (message->empty())
        return;
    if (MidiClock::takes((*message)[0])) {
        if (input->clock_)
            input->clock_(message->data(), message->size(), MidiClockSource::steadySeconds());
        return;
    }
    std::lock_guard<std::mutex> lock(input->mutex_);
    if (input->waiting_.size() < kMostPerFrame)
        input->waiting_.push_back(*message);
}

std::vector<std::vector<unsigned char>> MidiInput::receive()
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::vector<unsigned char>> messages;
    messages.swap(waiting_);
    return messages;
}

}  // namespace host
