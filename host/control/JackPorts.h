// What play's JACK clients (MIDI in, the listen port) do alike: open a client of play's own
// without starting a server, give it one input port and a ring its process thread fills, list the
// ports to choose from, connect one to play's port.
#pragma once

#include <jack/jack.h>
#include <jack/ringbuffer.h>

#include <atomic>
#include <string>
#include <vector>

namespace host {

// Play's client, "veilrun-host", JACK's own messages kept quiet; null when no server answers.
jack_client_t* openJackClient();

// The output ports of `type` there are with `flags` besides JackPortIsOutput, play's own left out.
std::vector<std::string> jackSources(jack_client_t* client, const char* type, unsigned long flags = 0);

// Connects `source` to `port`; answers why not, empty when connected (or already so).
std::string jackConnect(jack_client_t* client, const std::string& source, jack_port_t* port);

// Play's client with one input port, the ring JACK's process thread writes what it hears into, and
// whether the server went away under it (dead_). A backend derives from it and reads the ring; the
// client is deactivated here, after the backend's own members are gone, so JACK's process thread
// uses only these.
class JackInputClient {
public:
    JackInputClient(const JackInputClient&) = delete;
    JackInputClient& operator=(const JackInputClient&) = delete;

protected:
    explicit JackInputClient(jack_client_t* client) : client_(client) {}
    ~JackInputClient();

    // Registers input port `name` of `type` and a ring of `ringBytes`, and activates the client with
    // `process` called with `self` on JACK's thread; false when JACK refuses any of it.
    bool start(const char* name, const char* type, size_t ringBytes, JackProcessCallback process, void* self);

    jack_client_t* client_;
    jack_port_t* port_ = nullptr;
    jack_ringbuffer_t* ring_ = nullptr;
    bool active_ = false;
    std::atomic<bool> dead_{false};

private:
    static void shutdown(void* self);
};

}  // namespace host
