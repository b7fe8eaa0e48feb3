#include "host/control/OscServer.h"

#include "host/core/Error.h"

#include <lo/lo.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace host {
namespace {

constexpr size_t kMostPerFrame = 4096;  // a flood waits for the next frame
constexpr size_t kLargestDatagram = 65536;
constexpr int kDeepestBundle = 8;  // bundles in bundles deeper than this are left out

// A big-endian 32-bit word, as OSC writes every length.
uint32_t word(const unsigned char* at) { return uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | at[3]; }

bool isBundle(const unsigned char* data, size_t size) { return size >= 8 && std::memcmp(data, "#bundle", 8) == 0; }

// One message's arguments as the controls take them; liblo has checked the data against its type
// tags.
OscMessage fromLiblo(const char* path, lo_message message)
{
    OscMessage m;
    m.address = path;
    const char* types = lo_message_get_types(message);
    m.types = types ? types : "";
    lo_arg** args = lo_message_get_argv(message);
    const int argc = lo_message_get_argc(message);
    for (int i = 0; i < argc && i < int(m.types.size()); ++i) {
        // liblo's arguments lie where the message put them, 4-byte aligned: an 8-byte lo_arg is
        // never read through its own type, only copied out.
        const auto* at = reinterpret_cast<const unsigned char*>(args[i]);
        auto read = [at](auto value) {
            std::memcpy(&value, at, sizeof value);
            return value;
        };
        OscArgument a;
        switch (m.types[size_t(i)]) {
        case LO_FLOAT: a.number = read(float()); break;
        case LO_DOUBLE: a.number = read(double()); break;
        case LO_INT32: a.number = read(int32_t()); break;
        case LO_INT64: a.number = double(read(int64_t())); break;
        case LO_TRUE: a.number = 1; break;
        case LO_FALSE: a.number = 0; break;
        case LO_STRING:
        case LO_SYMBOL:
            a.isText = true;
            a.text = reinterpret_cast<const char*>(at);
            break;
        default: m.readable = false;
        }
        m.arguments.push_back(a);
    }
    return m;
}

bool readPacket(const unsigned char* data, size_t size, int depth, std::vector<OscMessage>* into)
{
    if (!isBundle(data, size)) {
        // liblo reads the message from a copy of its own; the address is the first string in it.
        int result = 0;
        const lo_message message = lo_message_deserialise(const_cast<unsigned char*>(data), size, &result);
        if (!message)
            return false;
        into->push_back(fromLiblo(reinterpret_cast<const char*>(data), message));
        lo_message_free(message);
        return true;
    }
    // "#bundle", its time tag, then elements: each a length (a multiple of 4) and that many bytes.
    if (depth >= kDeepestBundle || size < 16 || size % 4 != 0)
        return false;
    for (size_t at = 16; at < size;) {
        if (size - at < 4)
            return false;
        const uint32_t length = word(data + at);
        at += 4;
        if (length == 0 || length % 4 != 0 || length > size - at)
            return false;
        if (!readPacket(data + at, length, depth + 1, into))
            return false;
        at += length;
    }
    return true;
}

// The addresses to listen at for `address`, each a UDP socket's.
addrinfo* addressesOf(int port, const std::string& address, std::string* problem)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const bool everywhere = address == kOscEverywhere;
    const int failed = getaddrinfo(everywhere ? nullptr : address.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (failed != 0) {
        *problem = "no address " + quote(address) + " (" + gai_strerror(failed) + ")";
        return nullptr;
    }
    return found;
}

std::string numericName(const addrinfo* a)
{
    char name[NI_MAXHOST] = "";
    getnameinfo(a->ai_addr, a->ai_addrlen, name, sizeof name, nullptr, 0, NI_NUMERICHOST);
    return name;
}

}  // namespace

bool readOscPacket(const unsigned char* data, size_t size, std::vector<OscMessage>* into)
{
    return readPacket(data, size, 0, into);
}

OscServer::OscServer(int port, const std::string& address)
{
    std::string problem;
    addrinfo* found = addressesOf(port, address, &problem);
    std::vector<std::string> bound;
    std::string passedOver;  // why the last address passed over was
    for (const addrinfo* a = found; a; a = a->ai_next) {
        const std::string name = numericName(a);
        if (std::find(bound.begin(), bound.end(), name) != bound.end())
            continue;  // a name listed twice (/etc/hosts may)
        const int fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        // IPv6 for IPv6 alone: 127.0.0.1 and ::1 (or 0.0.0.0 and ::) are two sockets side by side.
        const int one = 1;
        if (a->ai_family == AF_INET6)
            setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
        if (bind(fd, a->ai_addr, a->ai_addrlen) != 0) {
            const int error = errno;
            close(fd);
            // An address family this machine does not have (no IPv6) is passed over; anything else
            // (the port in use) is the answer.
            if (error == EAFNOSUPPORT || error == EADDRNOTAVAIL) {
                passedOver = std::strerror(error);
                continue;
            }
            problem = std::strerror(error);
            break;
        }
        sockets_.push_back(fd);
        bound.push_back(name);
        where_ += (where_.empty() ? "" : " and ") + name;
    }
    if (found)
        freeaddrinfo(found);
    if (sockets_.empty() || !problem.empty()) {
        for (int fd : sockets_)
            close(fd);
        sockets_.clear();
        const std::string why = !problem.empty() ? problem : !passedOver.empty() ? passedOver : "no address to listen at";
        throw Error("OSC: cannot listen on UDP port " + std::to_string(port) + ": " + why + " (--osc-address " +
                    address + ")");
    }
}

OscServer::~OscServer()
{
    for (int fd : sockets_)
        close(fd);
}

std::vector<OscMessage> OscServer::receive()
{
    std::vector<OscMessage> messages;
    static thread_local std::vector<unsigned char> buffer(kLargestDatagram);
    for (int fd : sockets_)
        for (size_t n = 0; n < kMostPerFrame; ++n) {
            const ssize_t got = recv(fd, buffer.data(), buffer.size(), 0);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            readOscPacket(buffer.data(), size_t(got), &messages);
        }
    return messages;
}

}  // namespace host
