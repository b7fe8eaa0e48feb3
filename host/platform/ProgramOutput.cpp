/*
 * Builds exact-size and read-to-the-end reads on readSome, where 0 ends either loop.
 */
#include "platform/ProgramOutput.h"

namespace platform {

bool ProgramOutput::read(void* data, size_t size)
{
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        const size_t got = readSome(bytes, size);
        // Asking for 10 bytes and getting 4, then 0, returns false with 4 already stored.
        if (got == 0)
            return false;
        bytes += got;
        size -= got;
    }
    return true;
}

std::string ProgramOutput::readAll()
{
    std::string text;
    char buffer[4096];
    while (const size_t got = readSome(buffer, sizeof buffer))
        text.append(buffer, got);
    return text;
}

}  // namespace platform
