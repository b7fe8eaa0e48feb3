#include "host/control/MidiInput.h"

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

MidiInput::MidiInput(const std::string& port)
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

MidiInput::~MidiInput() = default;

std::vector<std::vector<unsigned char>> MidiInput::receive()
{
    std::vector<std::vector<unsigned char>> messages;
    std::vector<unsigned char> message;
    for (size_t n = 0; n < kMostPerFrame; ++n) {
        in_->getMessage(&message);
        if (message.empty())
            break;
        messages.push_back(message);
    }
    return messages;
}

}  // namespace host
