#include "platform/StopSignals.h"

#include <csignal>

namespace platform {
namespace {

volatile std::sig_atomic_t g_caught = 0;
void (*g_previousInt)(int) = nullptr;
void (*g_previousTerm)(int) = nullptr;

void onStop(int signal)
{
    if (g_caught == 0)
        g_caught = signal;
    std::signal(signal, onStop);  // the console resets the handler after each signal
}

}  // namespace

StopSignals::StopSignals()
{
    g_caught = 0;
    g_previousInt = std::signal(SIGINT, onStop);
    g_previousTerm = std::signal(SIGTERM, onStop);
}

StopSignals::~StopSignals()
{
    std::signal(SIGINT, g_previousInt);
    std::signal(SIGTERM, g_previousTerm);
}

const char* StopSignals::stopRequested()
{
    switch (g_caught) {
    case 0: return nullptr;
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    default: return "a signal";
    }
}

}  // namespace platform
