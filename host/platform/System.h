// Small operating-system seams of the host program: whether a stream is a terminal, where the
// running program lives, the CPU time it used, and running a helper program (ffmpeg) to completion.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace platform {

// Takes the default disposition of the signal that reports a child's end when the parent left it
// ignored (POSIX hands that on, and the system then reaps children itself, so their exit status
// could never be waited for). Called once at start, before any helper program runs.
void waitableChildren();

// True when the stream is an interactive terminal (so a progress bar may redraw a line).
bool isTerminal(std::FILE* stream);

// The full path of the running executable; empty when it cannot be found.
std::string executablePath();

struct ProgramResult {
    bool started = false;  // false: the program could not be found or launched
    int exitCode = -1;     // its exit status when it started (-1 when it died from a signal)
};

// The CPU time the whole process has used, every thread's together, in seconds. Fine-grained on
// POSIX; on Windows it moves in steps of the scheduler's tick (about 16 ms).
double processCpuSeconds();

// Sets an environment variable for this process and what it loads or starts, unless it is set.
void setEnvironmentDefault(const char* name, const char* value);

// Runs args[0] (searched on the PATH when it has no directory part) with the other arguments,
// standard input empty, standard output and standard error both appended to the file logPath,
// and waits for it to end.
ProgramResult runProgram(const std::vector<std::string>& args, const std::string& logPath);

}  // namespace platform
