// The 66 host parameters both deliverables must list, as a host sees them.
#pragma once

#include <cstdint>
#include <vector>

namespace testing_support {

struct ExpectedParam {
    const char* name;
    uint32_t type;
    float defaultValue;
    float min, max;
    const char* group;
    std::vector<const char*> elements;
};

const std::vector<ExpectedParam>& expectedParameters();

}  // namespace testing_support
