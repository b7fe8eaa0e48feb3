#include "host/control/OscServer.h"

#include "host/core/Error.h"

#include <lo/lo.h>

namespace host {
namespace {

// liblo reports a failure to its error handler, which has no user pointer; the server is made on
// the thread that draws, so the last message is kept per thread.
thread_local std::string g_problem;

void onError(int, const char* message, const char*) { g_problem = message ? message : "unknown error"; }

constexpr size_t kMostPerFrame = 4096;  // a flood waits for the next frame

int onMessage(const char* path, const char* types, lo_arg** args, int argc, lo_message, void* arrived)
{
    OscMessage m;
    m.address = path ? path : "";
    m.types = types ? types : "";
    for (int i = 0; i < argc && i < int(m.types.size()); ++i) {
        OscArgument a;
        switch (m.types[size_t(i)]) {
        case LO_FLOAT: a.number = args[i]->f; break;
        case LO_DOUBLE: a.number = args[i]->d; break;
        case LO_INT32: a.number = args[i]->i; break;
        case LO_INT64: a.number = double(args[i]->h); break;
        case LO_TRUE: a.number = 1; break;
        case LO_FALSE: a.number = 0; break;
        case LO_STRING:
        case LO_SYMBOL:
            a.isText = true;
            a.text = &args[i]->s;
            break;
        default: m.readable = false;
        }
        m.arguments.push_back(a);
    }
    static_cast<std::vector<OscMessage>*>(arrived)->push_back(std::move(m));
    return 0;
}

}  // namespace

OscServer::OscServer(int port)
{
    g_problem.clear();
    lo_server server = lo_server_new_with_proto(std::to_string(port).c_str(), LO_UDP, onError);
    if (!server)
        throw Error("OSC: cannot listen on UDP port " + std::to_string(port) + ": " +
                    (g_problem.empty() ? "liblo refused it" : g_problem));
    server_ = server;
    lo_server_add_method(server, nullptr, nullptr, onMessage, &arrived_);
}

OscServer::~OscServer() { lo_server_free(static_cast<lo_server>(server_)); }

std::vector<OscMessage> OscServer::receive()
{
    lo_server server = static_cast<lo_server>(server_);
    for (size_t n = 0; n < kMostPerFrame && lo_server_recv_noblock(server, 0) > 0; ++n) {
    }
    std::vector<OscMessage> messages;
    messages.swap(arrived_);
    return messages;
}

}  // namespace host
