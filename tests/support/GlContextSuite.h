// A parameterised suite whose tests all run with one headless GL context current, made before
// the first test and deleted after the last, as a host's GL thread has it.
#pragma once

#include "platform/GlContext.h"

#include <gtest/gtest.h>

#include <string>

namespace testing_support {

template <typename Param>
class GlContextSuite : public ::testing::TestWithParam<Param> {
protected:
    static void SetUpTestSuite()
    {
        std::string error;
        context = platform::GlContext::create(&error).release();
        ASSERT_NE(context, nullptr) << error;
    }
    static void TearDownTestSuite()
    {
        delete context;
        context = nullptr;
    }

    static inline platform::GlContext* context = nullptr;
};

}  // namespace testing_support
