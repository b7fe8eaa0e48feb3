#include "platform/StopSignals.h"

#include <windows.h>

namespace platform {
namespace {

// The console's control events stand for the signals: Ctrl+C (SIGINT), Ctrl+Break (as SIGTERM),
// the console window closed, the user logging off or the system shutting down (as SIGHUP).
volatile LONG g_caught = 0;

const char* nameOf(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT: return "SIGINT";
    case CTRL_BREAK_EVENT: return "SIGTERM";
    default: return "SIGHUP";
    }
}

BOOL WINAPI onStop(DWORD event)
{
    InterlockedCompareExchange(&g_caught, LONG(event) + 1, 0);
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        // Windows ends the process as soon as this returns (or a few seconds after the event in
        // any case): the handler's thread waits, and the program's own return from main ends the
        // process once the work is kept.
        Sleep(INFINITE);
    }
    return TRUE;
}

}  // namespace

StopSignals::StopSignals()
{
    g_caught = 0;
    SetConsoleCtrlHandler(onStop, TRUE);
}

StopSignals::~StopSignals() { SetConsoleCtrlHandler(onStop, FALSE); }

const char* StopSignals::stopRequested()
{
    const LONG caught = g_caught;
    return caught == 0 ? nullptr : nameOf(DWORD(caught - 1));
}

}  // namespace platform
