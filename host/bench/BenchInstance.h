// What the bench measures with: the instance of a case (its settings, its presses, its timed and
// counted frames) and the floor every case is a ratio to, the host's own one-read pass-through.
#pragma once

#include "host/core/GlTarget.h"
#include "host/core/Plugin.h"

#include <GL/glew.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace host {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t);
double median(std::vector<double> v);

// What the frames are timed by: the wall clock, or the CPU time of the whole process (every thread
// of a software GL counted), which work elsewhere on a busy machine disturbs far less.
enum class FrameTiming { Wall, ProcessCpu };
void setFrameTiming(FrameTiming timing);
FrameTiming frameTiming();
// Now, in milliseconds of the frame timing: only differences mean anything.
double frameClockMs();

// The floor: the host's own one-read pass-through of the input over a full-screen quad; for a
// mixer, two reads (one from each input) mixed half and half.
class Floor {
public:
    explicit Floor(bool mixer = false);
    ~Floor();
    Floor(const Floor&) = delete;
    Floor& operator=(const Floor&) = delete;

    // The GL calls of one frame, as a plug-in makes them: bind, set, draw, unbind. layer: a
    // mixer's input 1.
    void draw(GLuint texture, GLuint layer = 0) const;
    const char* name() const { return mixer_ ? "floor (two reads and a mix)" : "floor (pass-through, one read)"; }

private:
    bool mixer_;
    GLuint program_ = 0, vao_ = 0, vbo_ = 0;
};

// What a case does to an instance: its settings, and the presses that (re)start its passes, one
// list of buttons for each frame.
struct CaseSetup {
    std::string name;
    std::vector<std::pair<std::string, std::string>> settings;
    std::vector<std::vector<std::string>> presses;  // frame by frame; empty: no pass
};

// Passes at speed 0 last 4.12 s. Each instance has a clock of its own, which it hands to the
// plug-in as a host's time in milliseconds: 60 frames a second until its passes reach this phase,
// then a step so small that they stay there, so that every run draws the same passes at the
// same place however fast the machine is.
constexpr double kSlowestPassSeconds = 4.12;
constexpr double kHeldPhase = 0.4;

// One instance of the plug-in with its case.
class Instance {
public:
    Instance(const Plugin& plugin, const CaseSetup& setup, const RenderTarget& target, abi::Process* process);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    const std::string& name() const { return setup_.name; }
    const Plugin& plugin() const { return plugin_; }

    void set(uint32_t index, float value);
    void set(const std::string& name, const std::string& value);

    // Starts the case's passes and takes them to kHeldPhase, on the first call (untimed frames).
    // Answers whether it did.
    bool keepRunning();

    // One processed frame, finished. Answers the whole frame's milliseconds (of the frame timing);
    // *callTime gets the process call's alone (the CPU side: llvmpipe draws when the frame is finished), *allocated
    // the heap allocations made during the call.
    double frame(double* callTime = nullptr, size_t* allocated = nullptr);

    double instantiateMs = 0, firstFrameMs = 0, firstPassFrameMs = 0;
    std::vector<double> frameMs, callMs;
    std::vector<double> ratios;  // each turn's median frame to the mean of the floor frames around it
    size_t allocations = 0;

private:
    const Plugin& plugin_;
    CaseSetup setup_;
    const RenderTarget& target_;
    abi::Process* process_;
    void* instance_ = nullptr;
    bool started_ = false;
    double hostMs_ = 0.0;                  // the time handed to the plug-in
    double stepMs_ = 1000.0 / 60.0;        // how far it moves on each frame
};

}  // namespace host
