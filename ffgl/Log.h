// Where the plug-in's words go: the host's log callback, and the debugger / standard output for
// messages meant for developers (shader compiler output).
#pragma once

#include "ffgl/FFGL.h"

namespace ffgl {

void setLogCallback(FFLogCallback callback);

// Passes one line to the host's callback as a writable copy; nothing without a callback or text.
void logToHost(const char* text);

// Developer output: OutputDebugStringA (followed by a line feed) on Windows, and standard output.
void debugOutput(const char* text);

}  // namespace ffgl
