// One instance of a plug-in on the host's context. Every plugMain call goes through call(), which
// checks that the plug-in handed the context back in its default state (and puts it back), with
// one warning on standard error per kind of call that did not.
#pragma once

#include "host/core/Parameters.h"
#include "host/core/Plugin.h"

#include <functional>
#include <set>
#include <string>

namespace host {

class Session {
public:
    // framebuffer: the host's, bound while the plug-in runs. beforeWarning (may be empty) runs
    // before a warning is printed, to clear a progress bar.
    Session(const Plugin& plugin, uint32_t framebuffer, std::function<void()> beforeWarning = {});
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    abi::Mixed call(uint32_t code, abi::Mixed input, const char* what);

    // Host information, then the instance at this viewport; throws host::Error when refused.
    void instantiate(int width, int height);
    // The framebuffer the plug-in draws into from now on, and its new viewport (the resize call).
    void resize(uint32_t framebuffer, int width, int height);
    // Throws host::Error when the plug-in refuses the value.
    void set(const Assignment& a);
    // The current value of a parameter as a float (fallback when the plug-in answers none), and
    // its display text (empty when none).
    float value(uint32_t index, float fallback);
    std::string text(uint32_t index);
    std::string displayText(uint32_t index);
    // Hands the host's tempo over (beat info) for the next frame.
    void beatInfo(float bpm, float barPhase);
    // Hands the host's time over (in milliseconds), then processes one frame; throws host::Error
    // when the plug-in fails it.
    void process(abi::Process* record, double seconds, int frame);
    void deinstantiate();

private:
    // " (plug-in log: ...)" with what the plug-in logged since the last look.
    static std::string logged();

    const Plugin& plugin_;
    uint32_t framebuffer_;
    std::function<void()> beforeWarning_;
    void* instance_ = nullptr;
    std::set<std::string> warned_;
};

}  // namespace host
