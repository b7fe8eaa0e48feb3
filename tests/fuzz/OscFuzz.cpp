// What reaches play's OSC port: a datagram read as the server reads it (a message, or bundles of
// messages and bundles, liblo reading each message's arguments), then each message through the
// controls as play applies them, learning a surface's address on the way. The first byte picks
// which control is being learned, the rest is the datagram.
#include "ControlFuzzing.h"

#include "host/control/OscServer.h"
#include "host/core/Error.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace fuzzing;
    if (size < 1)
        return 0;
    Show show;
    const uint8_t learn = data[0];
    if (learn < table().size() && !table()[learn].isText())
        show.map.learn(learn);
    else if (learn == 0xFF)
        show.map.learn(show.tap);
    std::vector<OscMessage> messages;
    readOscPacket(data + 1, size - 1, &messages);
    for (const OscMessage& m : messages) {
        if (m.arguments.size() != (m.readable ? m.types.size() : m.arguments.size()))
            fail("a message's arguments and its type tags differ in number");
        if (!m.readable)
            continue;  // play warns, and sets nothing
        try {
            show.apply(show.map.osc(m.address, m.arguments).action);
        } catch (const Error&) {
            // a warning in play, once for each address and kind of argument
        }
    }
    show.checkMappingsReadBack();
    return 0;
}
