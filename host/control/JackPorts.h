// What play's JACK clients (MIDI in, the listen port) do alike: open a client of play's own
// without starting a server, list the ports to choose from, connect one to play's port.
#pragma once

#include <jack/jack.h>

#include <string>
#include <vector>

namespace host {

// Play's client, "veilrun-host", JACK's own messages kept quiet; null when no server answers.
jack_client_t* openJackClient();

// The output ports of `type` there are with `flags` besides JackPortIsOutput, play's own left out.
std::vector<std::string> jackSources(jack_client_t* client, const char* type, unsigned long flags = 0);

// Connects `source` to `port`; answers why not, empty when connected (or already so).
std::string jackConnect(jack_client_t* client, const std::string& source, jack_port_t* port);

}  // namespace host
