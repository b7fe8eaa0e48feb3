#include "ffgl/Log.h"

#include <cstdio>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace ffgl {
namespace {
FFLogCallback g_callback = nullptr;
}

void setLogCallback(FFLogCallback callback) { g_callback = callback; }

void logToHost(const char* text)
{
    if (!g_callback || !text)
        return;
    // The callback takes char*: hand it a copy it may write to, never our constant.
    std::string copy(text);
    g_callback(&copy[0]);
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
