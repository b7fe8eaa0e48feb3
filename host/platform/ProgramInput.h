// A helper program (ffmpeg) running with its standard input fed by us through a pipe, as we write
// it: how the host encodes frames as it makes them, without linking a codec library.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class ProgramInput {
public:
    virtual ~ProgramInput() = default;  // stops the program if it still runs, and waits for it

    // Writes all size bytes; false when the program no longer reads (it ended or failed).
    virtual bool write(const void* data, size_t size) = 0;
    // Ends the input, waits for the program to end and answers its exit status (-1 when it died
    // from a signal).
    virtual int finish() = 0;
    // The last non-empty line the program wrote on standard error, for messages.
    virtual std::string lastErrorLine() const = 0;

    // Starts args[0] (searched on the PATH when it has no directory part) with the other
    // arguments and standard output discarded; null with a one-line reason in *error when it
    // cannot be started.
    static std::unique_ptr<ProgramInput> start(const std::vector<std::string>& args, std::string* error);
};

}  // namespace platform
