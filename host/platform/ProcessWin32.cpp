#include "platform/Process.h"

#include <windows.h>

namespace platform {

uint64_t currentProcessId() { return uint64_t(GetCurrentProcessId()); }

bool processRunning(uint64_t id)
{
    if (id == 0 || id > 0xFFFFFFFFu)
        return false;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(id));
    if (!process)
        return GetLastError() == ERROR_ACCESS_DENIED;  // it runs, but is not ours to look at
    DWORD code = 0;
    const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    CloseHandle(process);
    return running;
}

}  // namespace platform
