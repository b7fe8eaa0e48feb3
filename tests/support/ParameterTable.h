// The host parameters the deliverables must list, as a host sees them: the effect's and the
// source's 66, the mixer's 46.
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

// The mixer's 46: "Mix", "Wipe", then the effect's rows of the groups Spread, Shape Wipe, Look and
// Colors, as the effect lists them.
const std::vector<ExpectedParam>& expectedMixerParameters();

}  // namespace testing_support
