/*
 * Compares the sizes an ELF file claims in its headers with the bytes it really has. elfProblem
 * measures the file and reads its identification bytes, then the class found there picks the
 * 32-bit or 64-bit structures with which segmentsProblem walks the program headers. A file that
 * cannot be opened or has another magic gives an empty answer.
 */
#include "platform/ElfCheck.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <vector>

namespace platform {
namespace {

template <typename Header, typename ProgramHeader>
std::string segmentsProblem(std::ifstream& file, uint64_t size)
{
    Header header;
    if (!file.seekg(0).read(reinterpret_cast<char*>(&header), sizeof header))
        return "cut short: " + std::to_string(size) + " bytes, not even its ELF header";
    // Widened to 64 bits before adding, so 32-bit header fields cannot wrap. A table at 64 with 10
    // entries of 56 bytes ends at 624, so a 600-byte file stops here.
    const uint64_t tableEnd = uint64_t(header.e_phoff) + uint64_t(header.e_phnum) * sizeof(ProgramHeader);
    if (header.e_phentsize != sizeof(ProgramHeader) || tableEnd > size)
        return "cut short or damaged: its program headers end past its " + std::to_string(size) + " bytes";
    std::vector<ProgramHeader> segments(header.e_phnum);
    if (!file.seekg(std::streamoff(header.e_phoff))
             .read(reinterpret_cast<char*>(segments.data()), std::streamsize(segments.size() * sizeof(ProgramHeader))))
        return "cannot read its program headers";
    for (const ProgramHeader& segment : segments) {
        const uint64_t end = uint64_t(segment.p_offset) + uint64_t(segment.p_filesz);
        // The first test catches a sum that wrapped past 64 bits.
        if (segment.p_type == PT_LOAD && (end < segment.p_offset || end > size))
            return "cut short: " + std::to_string(size) + " bytes, but its code and data reach to byte " +
                   std::to_string(end);
    }
    return {};
}

}  // namespace

std::string elfProblem(const std::string& path)
{
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file)
        return {};
    const uint64_t size = uint64_t(file.tellg());
    unsigned char ident[EI_NIDENT] = {};
    if (!file.seekg(0).read(reinterpret_cast<char*>(ident), sizeof ident) || std::memcmp(ident, ELFMAG, SELFMAG) != 0)
        return {};
    if (ident[EI_CLASS] == ELFCLASS64)
        return segmentsProblem<Elf64_Ehdr, Elf64_Phdr>(file, size);
    if (ident[EI_CLASS] == ELFCLASS32)
        return segmentsProblem<Elf32_Ehdr, Elf32_Phdr>(file, size);
    return {};
}

}  // namespace platform
