// OSC in over UDP (liblo): a server on one port, read without blocking once a display frame, on
// the thread that draws.
#pragma once

#include "host/control/ControlMap.h"

#include <string>
#include <vector>

namespace host {

struct OscMessage {
    std::string address;
    std::string types;  // liblo's type tags, one a argument
    std::vector<OscArgument> arguments;
    bool readable = true;  // false when an argument is of a type no parameter takes (a blob, ...)
};

class OscServer {
public:
    // Listens on the UDP port; throws host::Error saying why it cannot (a port in use, ...).
    explicit OscServer(int port);
    ~OscServer();
    OscServer(const OscServer&) = delete;
    OscServer& operator=(const OscServer&) = delete;

    // The messages that arrived since the last call, oldest first (bundles unpacked).
    std::vector<OscMessage> receive();

private:
    void* server_ = nullptr;
    std::vector<OscMessage> arrived_;
};

}  // namespace host
