// play's OSC port as a surface on this machine reaches it: datagrams sent over loopback to the
// server's own sockets, read back as messages (bundles unpacked in order, what is no OSC left out),
// the port listened on at loopback alone unless asked for more, and a port in use refused.
#include "host/control/OscServer.h"
#include "host/core/Error.h"
#include "support/Eventually.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace host {
namespace {

// OSC's padded string and big-endian words, for datagrams the test writes byte by byte.
std::string padded(const std::string& text) { return text + std::string(4 - text.size() % 4, '\0'); }
std::string word(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }
std::string message(const std::string& address, float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    return padded(address) + padded(",f") + word(bits);
}
std::string bundle(const std::vector<std::string>& elements)
{
    std::string out = padded("#bundle") + word(0) + word(1);
    for (const std::string& e : elements)
        out += word(uint32_t(e.size())) + e;
    return out;
}

// A UDP socket on 127.0.0.1 at a port the system picked; the test's sender, or a port taken.
struct Loopback {
    Loopback()
    {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), size), 0);
        EXPECT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size), 0);
        port = ntohs(a.sin_port);
    }
    ~Loopback() { close(fd); }
    void sendTo(int to, const std::string& datagram) const
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(to));
        EXPECT_EQ(sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a),
                  ssize_t(datagram.size()));
    }
    int fd = -1;
    int port = 0;
};

// A free port: one the system gave a socket, given back.
int freePort()
{
    const Loopback taken;
    return taken.port;
}

TEST(OscServer, ReadsMessagesAndBundlesInOrderAndLeavesOutWhatIsNoOsc)
{
    const int port = freePort();
    OscServer server(port, kOscLoopback);
    // Loopback alone: IPv4's, and IPv6's where the machine has it.
    EXPECT_TRUE(server.where() == "127.0.0.1" || server.where() == "::1 and 127.0.0.1" ||
                server.where() == "127.0.0.1 and ::1")
        << server.where();

    const Loopback surface;
    surface.sendTo(port, message("/a", 1));
    surface.sendTo(port, "not OSC at all");
    surface.sendTo(port, bundle({message("/b", 2), bundle({message("/c", 3)}), message("/d", 4)}));
    surface.sendTo(port, bundle({message("/e", 5), word(999) + "cut!"}));  // /e read, the rest not
    surface.sendTo(port, message("/f", 6).substr(0, 10));
    surface.sendTo(port, message("/g", 7));
    std::vector<OscMessage> got;
    ASSERT_TRUE(testing_support::eventually([&] {
        for (OscMessage& m : server.receive())
            got.push_back(std::move(m));
        return !got.empty() && got.back().address == "/g";
    }, 60));
    std::string addresses;
    for (const OscMessage& m : got) {
        addresses += m.address;
        ASSERT_EQ(m.arguments.size(), 1u) << m.address;
        EXPECT_EQ(m.types, "f");
        EXPECT_EQ(m.arguments[0].number, double(m.address[1] - 'a' + 1)) << m.address;
    }
    EXPECT_EQ(addresses, "/a/b/c/d/e/g");
}

TEST(OscServer, APortInUseOrAnAddressNotOfThisMachineIsOneError)
{
    const Loopback taken;
    const struct {
        int port;
        const char* address;
        const char* says;
    } cases[] = {
        {taken.port, kOscLoopback, "Address already in use"},
        {freePort(), "192.0.2.1", "Cannot assign requested address"},  // an address kept for documentation
        {freePort(), "no-such-host.invalid", "no address \"no-such-host.invalid\""},
    };
    for (const auto& c : cases) {
        try {
            OscServer server(c.port, c.address);
            ADD_FAILURE() << c.address << ": listens at " << server.where();
        } catch (const Error& e) {
            const std::string text = e.what();
            EXPECT_EQ(text.rfind("OSC: cannot listen on UDP port " + std::to_string(c.port) + ": ", 0), 0u) << text;
            EXPECT_NE(text.find(c.says), std::string::npos) << text;
        }
    }
}

}  // namespace
}  // namespace host
