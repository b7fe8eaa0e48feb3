// A look at an ELF library before the system loader maps it: the loader trusts the program headers,
// and a file cut short (a copy that did not finish) gets pages mapped past its end, which kill the
// process with SIGBUS at the first touch. Checked from the file itself, without mapping it.
#pragma once

#include <string>

namespace platform {

// Why the ELF file at path cannot be loaded whole ("cut short: ..."); empty when its headers and
// every loaded segment lie within the file, and for files that are not ELF at all (the loader
// reports those itself).
std::string elfProblem(const std::string& path);

}  // namespace platform
