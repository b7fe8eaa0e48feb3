#include "ffgl/Log.h"

#include <atomic>
#include <cstdio>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace ffgl {
namespace {
// Set and read from whichever thread the host calls on.
std::atomic<FFLogCallback> g_callback{nullptr};
}  // namespace

void setLogCallback(FFLogCallback callback) { g_callback.store(callback); }

void logToHost(const char* text)
{
    const FFLogCallback callback = g_callback.load();
    if (!callback || !text)
        return;
    // The callback takes char*: hand it a copy it may write to, never our constant.
    std::string copy(text);
    callback(&copy[0]);
}

void debugOutput(const char* text)
{
    if (!text)
        return;
#if defined(_WIN32)
    OutputDebugStringA(text);
    OutputDebugStringA("\n");
#endif
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace ffgl
