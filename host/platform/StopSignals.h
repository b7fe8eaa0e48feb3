// The system's requests to stop the program: Ctrl+C (SIGINT), SIGTERM and, where there is one, the
// terminal closed (SIGHUP). While a StopSignals lives they end nothing by themselves: the program
// polls stopRequested() and ends its work the way it chooses (a recording finished, a render kept).
#pragma once

namespace platform {

class StopSignals {
public:
    StopSignals();   // catches the signals, forgetting any caught before
    ~StopSignals();  // hands them back as they were
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The name of the first signal caught ("SIGINT"), or null while none has come.
    static const char* stopRequested();
};

}  // namespace platform
