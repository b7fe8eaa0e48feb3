// Heap allocations counted by replacing the global operator new and delete: compile
// AllocationCounter.cpp into a program to count every allocation it makes, so that a test or a
// benchmark can show a stretch of code makes none.
#pragma once

#include <cstddef>

namespace testing_support {

// Allocations made through operator new (single and array) since the program started.
size_t allocationCount();

}  // namespace testing_support
