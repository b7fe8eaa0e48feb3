/*
 * Drives one plug-in instance from instantiation through parameters, time and frames to its
 * release. Each request passes through call, which adds the instance pointer and afterwards
 * restores the GL state for the current framebuffer. instantiate has to come before the requests
 * that need an instance, and the GL context must still be current when the session is destroyed.
 * Failures become host::Error with the plug-in's log lines attached.
 */
#include "host/core/Session.h"

#include "host/core/Error.h"
#include "host/core/GlTarget.h"

#include <cstdio>

namespace host {

// Keeps a reference to the plug-in, which therefore has to outlive the session: even the
// destructor calls into it.
Session::Session(const Plugin& plugin, uint32_t framebuffer, std::function<void()> beforeWarning)
    : plugin_(plugin), framebuffer_(framebuffer), beforeWarning_(std::move(beforeWarning))
{
}

Session::~Session() { deinstantiate(); }

abi::Mixed Session::call(uint32_t code, abi::Mixed input, const char* what)
{
    // instance_ is still null while the host information is set and the instance is made.
    const abi::Mixed answer = plugin_.call(code, input, instance_);
    const std::string changed = restoreDefaultState(framebuffer_);
    // The insert runs only when something changed, so a clean call does not use up the one warning
    // for its kind. value and text share the label "get parameter" and so share one warning.
    if (!changed.empty() && warned_.insert(what).second) {
        if (beforeWarning_)
            beforeWarning_();
        std::fprintf(stderr, "veilrun-host: warning: %s handed the GL context back changed after %s: %s "
                             "(further warnings of this kind are not shown)\n",
                     plugin_.record().name.c_str(), what, changed.c_str());
    }
    return answer;
}

void Session::instantiate(int width, int height)
{
    static const abi::HostInfo host{"veilrun-host", "1.0"};
    call(abi::SetHostInfo, pointer(&host), "set host information");
    const abi::Viewport viewport{0, 0, uint32_t(width), uint32_t(height)};
    const abi::Mixed answer = call(abi::InstantiateGL, pointer(&viewport), "instantiate");
    // On failure instance_ stays null, and the destructor then has nothing to release.
    if (answer.number == abi::kFail || !answer.pointer)
        throw Error(plugin_.record().name + ": instantiation failed" + logged());
    instance_ = answer.pointer;
}

void Session::resize(uint32_t framebuffer, int width, int height)
{
    // Stored before the call, so that the state restored after the resize already refers to the
    // new framebuffer.
    framebuffer_ = framebuffer;
    const abi::Viewport viewport{0, 0, uint32_t(width), uint32_t(height)};
    call(abi::Resize, pointer(&viewport), "resize");
}

void Session::set(const Assignment& a)
{
    abi::SetParameterRecord record{};
    record.index = a.index;
    // Text goes over as a pointer into a, valid only as long as a lives; a number goes as its
    // float bits, so 0.5 is sent as 0x3F000000.
    record.value = a.isText ? pointer(a.text.c_str()) : number(floatBits(a.value));
    if (call(abi::SetParameter, pointer(&record), "set parameter").number != abi::kSuccess) {
        const std::string name = a.index < plugin_.parameters().size() ? plugin_.parameters()[a.index].name : "?";
        throw Error(plugin_.record().name + " refused the value of " + quote(name) + logged());
    }
}

float Session::value(uint32_t index, float fallback)
{
    const uint32_t bits = call(abi::GetParameter, number(index), "get parameter").number;
    return bits == abi::kFail ? fallback : bitsFloat(bits);
}

std::string Session::text(uint32_t index)
{
    const abi::Mixed answer = call(abi::GetParameter, number(index), "get parameter");
    // Number and pointer share storage, so a failure code can look like a non-null pointer; both
    // tests must pass before it is read as a string.
    return answer.pointer && answer.number != abi::kFail ? static_cast<const char*>(answer.pointer) : "";
}

std::string Session::displayText(uint32_t index)
{
    const abi::Mixed answer = call(abi::GetParameterDisplay, number(index), "parameter display text");
    return answer.pointer && answer.number != abi::kFail ? static_cast<const char*>(answer.pointer) : "";
}

void Session::beatInfo(float bpm, float barPhase)
{
    const abi::BeatInfo beat{bpm, barPhase};
    call(abi::SetBeatInfo, pointer(&beat), "beat info");
}

void Session::process(abi::Process* record, double seconds, int frame)
{
    // In milliseconds, as the most common host hands its time over.
    const double milliseconds = seconds * 1000.0;
    // The time goes first so that the frame is drawn for it.
    call(abi::SetTime, pointer(&milliseconds), "set time");
    if (call(abi::ProcessOpenGL, pointer(record), "process").number != abi::kSuccess)
        throw Error(plugin_.record().name + " could not process frame " + std::to_string(frame) + logged());
}

void Session::deinstantiate()
{
    // The check makes a second call harmless, as when the destructor follows an explicit
    // deinstantiate.
    if (instance_)
        call(abi::DeinstantiateGL, number(0), "de-instantiate");
    instance_ = nullptr;
}

std::string Session::logged()
{
    // Taking the lines empties the shared list, so a later error does not repeat them.
    const std::vector<std::string> lines = Plugin::takeLog();
    if (lines.empty())
        return " (the plug-in logged nothing)";
    std::string text = " (plug-in log: ";
    for (size_t i = 0; i < lines.size(); ++i)
        text += (i ? " | " : "") + lines[i];
    return text + ")";
}

}  // namespace host
