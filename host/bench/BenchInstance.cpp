/*
 * Times the frames a plug-in draws into a render target, and draws a plain textured quad as the
 * floor to compare them with. Constructing an Instance instantiates the plug-in, applies the
 * case's settings and draws a first frame; keepRunning() then presses the case's buttons and moves
 * the instance's clock forward. Both go through frame(), which advances that clock by one step,
 * hands it over and times the process call. The timing it uses is one file-wide choice, so it
 * holds for all instances at once. The GL calls need a current context, destructors included.
 */
#include "host/bench/BenchInstance.h"

#include "host/core/Error.h"
#include "host/core/Parameters.h"
#include "platform/AllocationCounter.h"
#include "platform/System.h"

#include <algorithm>
#include <cstdio>

namespace host {

// Reads the wall clock whatever timing is chosen, so instantiateMs and firstFrameMs are wall time
// even when frame() answers CPU time.
double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

namespace {
FrameTiming timingInUse = FrameTiming::Wall;
}

void setFrameTiming(FrameTiming timing) { timingInUse = timing; }

FrameTiming frameTiming() { return timingInUse; }

// frame() subtracts readings of this clock, and the two timings count from unrelated origins, so
// the choice must not change while a frame is being timed.
double frameClockMs()
{
    if (timingInUse == FrameTiming::ProcessCpu)
        return platform::processCpuSeconds() * 1e3;
    return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
}

// Takes its values by copy because it sorts them. An even count answers the mean of the two middle
// values: 9, 1, 4, 2 sorts to 1, 2, 4, 9 and gives 3. No values give 0, which a caller must not
// divide by.
double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

Floor::Floor(bool mixer) : mixer_(mixer)
{
    const char* vertex = "#version 410 core\n"
                         "layout(location = 0) in vec2 p;\n"
                         "out vec2 uv;\n"
                         "void main() { uv = p * 0.5 + 0.5; gl_Position = vec4(p, 0.0, 1.0); }\n";
    const char* fragment = "#version 410 core\n"
                           "in vec2 uv;\n"
                           "out vec4 colour;\n"
                           "uniform sampler2D tex;\n"
                           "void main() { colour = texture(tex, uv); }\n";
    const char* mixed = "#version 410 core\n"
                        "in vec2 uv;\n"
                        "out vec4 colour;\n"
                        "uniform sampler2D tex;\n"
                        "uniform sampler2D layer;\n"
                        "uniform float amount;\n"
                        "void main() { colour = mix(texture(tex, uv), texture(layer, uv), amount); }\n";
    program_ = linkProgram(vertex, mixer ? mixed : fragment, "the floor's program");
    // Two triangles in clip space that cover the viewport; the vertex shader turns -1..1 into
    // texture coordinates 0..1.
    const float quad[12] = {-1, -1, 1, -1, -1, 1, -1, 1, 1, -1, 1, 1};
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

Floor::~Floor()
{
    glDeleteProgram(program_);
    glDeleteBuffers(1, &vbo_);
    glDeleteVertexArrays(1, &vao_);
}

void Floor::draw(GLuint texture, GLuint layer) const
{
    glUseProgram(program_);
    if (mixer_) {
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, layer);
        glUniform1i(glGetUniformLocation(program_, "layer"), 1);
        glUniform1f(glGetUniformLocation(program_, "amount"), 0.5f);
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glUniform1i(glGetUniformLocation(program_, "tex"), 0);
    glBindVertexArray(vao_);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    glBindVertexArray(0);
    if (mixer_) {
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, 0);
        // Unit 0 must be active again here, or the unbinding below would hit unit 1 and leave the
        // input bound.
        glActiveTexture(GL_TEXTURE0);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
}

Instance::Instance(const Plugin& plugin, const CaseSetup& setup, const RenderTarget& target, abi::Process* process)
    : plugin_(plugin), setup_(setup), target_(target), process_(process)
{
    static const abi::HostInfo hostInfo{"veilrun-host", "1.0"};
    plugin_.call(abi::SetHostInfo, pointer(&hostInfo), nullptr);
    const abi::Viewport viewport{0, 0, uint32_t(target.width()), uint32_t(target.height())};
    target_.prepareFrame();
    const Clock::time_point t0 = Clock::now();
    const abi::Mixed answer = plugin_.call(abi::InstantiateGL, pointer(&viewport), nullptr);
    // Waits for the GL work that instantiation queued, so that its time is counted too.
    glFinish();
    instantiateMs = msSince(t0);
    if (answer.number == abi::kFail || !answer.pointer)
        throw Error(plugin_.record().name + ": instantiation failed");
    instance_ = answer.pointer;
    for (const auto& [name, value] : setup_.settings)
        for (const Assignment& a : parseSetting(plugin_.parameters(), name, value))
            set(a.index, a.value);
    const Clock::time_point t1 = Clock::now();
    frame();
    firstFrameMs = msSince(t1);
    const std::string changed = restoreDefaultState(target_.framebuffer());
    if (!changed.empty())
        std::fprintf(stderr, "veilrun-host: warning: %s: the context came back changed: %s\n",
                     setup_.name.c_str(), changed.c_str());
}

Instance::~Instance()
{
    if (instance_)
        plugin_.call(abi::DeinstantiateGL, number(0), instance_);
}

void Instance::set(uint32_t index, float value)
{
    abi::SetParameterRecord record{};
    record.index = index;
    // The float travels as its bit pattern in the record's integer, not as a rounded number.
    record.value = number(floatBits(value));
    plugin_.call(abi::SetParameter, pointer(&record), instance_);
}

void Instance::set(const std::string& name, const std::string& value)
{
    for (const Assignment& a : parseSetting(plugin_.parameters(), name, value))
        set(a.index, a.value);
}

bool Instance::keepRunning()
{
    if (setup_.presses.empty() || started_)
        return false;
    // Steps of a 60 Hz host first, so that the plug-in reads its unit.
    for (int f = 0; f < 3; ++f)
        frame();
    // frame() moves the clock before it draws, so this is the time the first press frame will
    // carry.
    const double pressedMs = hostMs_ + stepMs_;
    for (size_t f = 0; f < setup_.presses.size(); ++f) {
        std::vector<uint32_t> buttons;
        if (f == 0)
            buttons.push_back(findButton(plugin_.parameters(), "STOP").index);
        for (const std::string& b : setup_.presses[f])
            buttons.push_back(findButton(plugin_.parameters(), b).index);
        for (uint32_t b : buttons)
            set(b, 1.0f);
        // The first frame that draws passes is timed: programs may be built for it.
        const double ms = frame();
        if (f == 0 && !started_)
            firstPassFrameMs = ms;
        // Released only after the frame, so the plug-in processes that frame with the buttons
        // down; the next list can then press the same button afresh, as four ALL in a row do.
        for (uint32_t b : buttons)
            set(b, 0.0f);
    }
    // On to the held phase in steps a host's clock may take (up to a second), then held there.
    const double heldMs = pressedMs + kHeldPhase * kSlowestPassSeconds * 1000.0;
    while (hostMs_ + stepMs_ < heldMs) {
        stepMs_ = std::min(500.0, heldMs - hostMs_);
        frame();
    }
    // Small but not zero, so time still moves forward: 1000 frames add 10 ms, about 0.0024 of a
    // 4.12 s pass.
    stepMs_ = 0.01;
    started_ = true;
    return true;
}

double Instance::frame(double* callTime, size_t* allocated)
{
    target_.prepareFrame();
    // The instance's own clock, in milliseconds, as render and play hand the host's time over.
    hostMs_ += stepMs_;
    plugin_.call(abi::SetTime, pointer(&hostMs_), instance_);
    const size_t before = platform::allocationCount();
    const double t0 = frameClockMs();
    const abi::Mixed answer = plugin_.call(abi::ProcessOpenGL, pointer(process_), instance_);
    const double call = frameClockMs() - t0;
    const size_t made = platform::allocationCount() - before;
    // GL may only queue work during the call; waiting here puts the drawing into the whole frame's
    // time, while call and made were taken before it and leave it out.
    glFinish();
    const double whole = frameClockMs() - t0;
    if (answer.number != abi::kSuccess)
        throw Error(plugin_.record().name + " could not process a frame of " + quote(setup_.name));
    if (callTime)
        *callTime = call;
    if (allocated)
        *allocated = made;
    return whole;
}

}  // namespace host
