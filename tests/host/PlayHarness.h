// What the play tests share: a shell command's output, a command that must succeed, a bounded wait
// for something the host shows, and colours compared within a tolerance.
#pragma once

#include "support/HostRun.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

namespace play_harness {

using testing_support::Rgba;

// Software GL on a shared machine: the first frame waits for the effect's shaders to compile.
constexpr double kPatience = 120;

// A shell command's standard output, trailing white space removed.
inline std::string output(const std::string& command)
{
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (size_t got = fread(buffer, 1, sizeof buffer, pipe))
            text.append(buffer, got);
        pclose(pipe);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    return text;
}

inline void run(const std::string& command) { EXPECT_EQ(std::system(command.c_str()), 0) << command; }

// Asks until the answer is yes or the patience runs out.
inline bool eventually(const std::function<bool()>& yes, double seconds = kPatience)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    for (;;) {
        if (yes())
            return true;
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

inline bool near(const Rgba& got, const Rgba& want, int tolerance = 3)
{
    return std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
           std::abs(got.b - want.b) <= tolerance;
}

inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace play_harness
