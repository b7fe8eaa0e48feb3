/*
 * Notes the first stop signal in a flag that the program polls. The constructor installs onStop
 * and saves the earlier handlers, which the destructor puts back.
 */
#include "platform/StopSignals.h"

#include <signal.h>

namespace platform {
namespace {

volatile sig_atomic_t g_caught = 0;
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction g_previous[3];

// Only reads and sets a sig_atomic_t, which a signal handler may do; later signals leave the first
// one's number.
void onStop(int signal)
{
    if (g_caught == 0)
        g_caught = signal;
}

}  // namespace

StopSignals::StopSignals()
{
    g_caught = 0;
    struct sigaction action {};
    action.sa_handler = onStop;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < 3; ++i)
        sigaction(kSignals[i], &action, &g_previous[i]);
}

StopSignals::~StopSignals()
{
    for (size_t i = 0; i < 3; ++i)
        sigaction(kSignals[i], &g_previous[i], nullptr);
}

const char* StopSignals::stopRequested()
{
    switch (g_caught) {
    case 0: return nullptr;
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "a signal";
    }
}

}  // namespace platform
