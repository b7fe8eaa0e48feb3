/*
 * Wraps the JACK client calls; jackSources gives full "client:port" names, the form jackConnect
 * takes as its source.
 */
#include "host/control/JackPorts.h"

#include <cerrno>

namespace host {
namespace {

void quiet(const char*) {}

}  // namespace

jack_client_t* openJackClient()
{
    // Both handlers are process-wide, and set before the open so that a failed open is quiet too.
    jack_set_error_function(quiet);
    jack_set_info_function(quiet);
    jack_status_t status{};
    return jack_client_open("veilrun-host", JackNoStartServer, &status);
}

std::vector<std::string> jackSources(jack_client_t* client, const char* type, unsigned long flags)
{
    std::vector<std::string> names;
    // Asked of JACK, which may rename a client whose name is taken; the colon keeps
    // "veilrun-host-01:out" from matching "veilrun-host".
    const std::string own = std::string(jack_get_client_name(client)) + ":";
    if (const char** ports = jack_get_ports(client, nullptr, type, JackPortIsOutput | flags)) {
        for (const char** p = ports; *p; ++p)
            if (std::string(*p).rfind(own, 0) != 0)
                names.push_back(*p);
        jack_free(ports);
    }
    return names;
}

std::string jackConnect(jack_client_t* client, const std::string& source, jack_port_t* port)
{
    // JACK takes the source first, so `port` must be an input.
    const int result = jack_connect(client, source.c_str(), jack_port_name(port));
    return result == 0 || result == EEXIST ? "" : "JACK refused the connection (" + std::to_string(result) + ")";
}

}  // namespace host
