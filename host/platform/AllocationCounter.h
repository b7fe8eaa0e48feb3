// Heap allocations counted by replacing the global operator new and delete: link the object
// library veilrun_allocation_counter into a program to count every allocation it makes (loaded
// plug-ins included where the platform links the C++ runtime shared), so that a test or a
// benchmark can show a stretch of code makes none.
#pragma once

#include <cstddef>

namespace platform {

// Allocations made through operator new (single and array) since the program started.
size_t allocationCount();

}  // namespace platform
