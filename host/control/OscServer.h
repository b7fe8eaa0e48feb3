// OSC in over UDP: sockets of the server's own on one port, read without blocking once a display
// frame, on the thread that draws; each datagram read as OSC by readOscPacket (liblo reads each
// message's arguments).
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

// Where --osc listens unless --osc-address says otherwise: this machine only.
constexpr const char* kOscLoopback = "localhost";
// The --osc-address that listens on every interface, for a surface on the network.
constexpr const char* kOscEverywhere = "all";

// The messages in one datagram as it arrived: a message, or a bundle of messages and bundles,
// unpacked in order (a bundle's time tag is not waited for). Whatever does not read as OSC (cut
// short, a bad type tag, a bundle element longer than the bundle) is left out with its bundle's
// rest; answers false when something was.
bool readOscPacket(const unsigned char* data, size_t size, std::vector<OscMessage>* into);

class OscServer {
public:
    // Listens on the UDP port at every address that `address` names ("localhost": 127.0.0.1 and
    // ::1, an interface's own address, kOscEverywhere); throws host::Error saying why it cannot (a
    // port in use, an address this machine does not have, ...).
    OscServer(int port, const std::string& address);
    ~OscServer();
    OscServer(const OscServer&) = delete;
    OscServer& operator=(const OscServer&) = delete;

    // The messages that arrived since the last call, oldest first (bundles unpacked).
    std::vector<OscMessage> receive();
    // Where it listens: "127.0.0.1 and ::1".
    const std::string& where() const { return where_; }

private:
    std::vector<int> sockets_;
    std::string where_;
};

}  // namespace host
