// A helper program (ffmpeg, ffprobe) running with its standard output coming to us through a pipe,
// read as it is written: how the host decodes video clips without linking a codec library.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class ProgramOutput {
public:
    virtual ~ProgramOutput() = default;  // stops the program if it still runs, and waits for it

    // Reads exactly size bytes; false at the end of the output (or on an error) before that.
    bool read(void* data, size_t size);
    // Everything the program writes until it ends.
    std::string readAll();
    // Up to size bytes as they come; 0 at the end of the output or on an error.
    virtual size_t readSome(void* data, size_t size) = 0;
    // Waits for the program to end and answers its exit status (-1 when it died from a signal).
    virtual int finish() = 0;
    // The last non-empty line the program wrote on standard error, for messages.
    virtual std::string lastErrorLine() const = 0;

    // Starts args[0] (searched on the PATH when it has no directory part) with the other
    // arguments and standard input empty; null with a one-line reason in *error when it cannot be
    // started.
    static std::unique_ptr<ProgramOutput> start(const std::vector<std::string>& args, std::string* error);
};

}  // namespace platform
