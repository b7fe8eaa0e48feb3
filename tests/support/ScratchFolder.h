// A folder of a test's own under the temporary folder, named as mkdtemp names one: two suites run at
// once (two checkouts, a sanitizer build beside the plain one, the same program twice) never share
// one, whatever their process numbers.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

// A new, empty folder named prefix and six random characters; the test fails (and the path is
// empty) when none can be made.
inline std::filesystem::path makeScratchFolder(const std::string& prefix)
{
    const std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) {
        ADD_FAILURE() << "cannot make a scratch folder like " << pattern;
        return {};
    }
    return name.data();
}

}  // namespace testing_support
